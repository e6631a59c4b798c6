// Drawing of the GUI atlases from their cell tables.
#include "GuiAtlases.h"

#include "MarkerTextures.h"
#include "platform/ImageCodecs.h"
#include "render/PngFile.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

// Reads the table one line at a time and paints straight into out.pixels, with out.width doubling
// as the sign that the atlas line has been seen: 0 means not yet. The first bad line ends the
// parse with false, and out then keeps whatever was drawn before it.
bool DrawGuiAtlas(std::string_view table, const std::string& name, ScenePicture& out, std::string& error)
{
    // The braces matter: with round brackets this line would declare a function instead of a
    // stream.
    std::istringstream lines{std::string(table)};
    std::string line;
    int number = 0;
    out = ScenePicture{name, 0, 0, {}};
    auto fail = [&](const std::string& what) {
        error = "line " + std::to_string(number) + ": " + what;
        return false;
    };
    while (std::getline(lines, line)) {
        ++number;
        // The cut comes before any word is read, so a colour can't be written with a leading '#'.
        // Lines left blank by it are skipped but still counted.
        if (size_t hash = line.find('#'); hash != std::string::npos)
            line.resize(hash);
        std::istringstream in(line);
        std::string key;
        if (!(in >> key))
            continue;
        if (key == "atlas") {
            if (out.width != 0)
                return fail("a second atlas line");
            if (!(in >> out.width >> out.height) || out.width < 1 || out.height < 1 || out.width > 4096 ||
                out.height > 4096)
                return fail("an atlas needs a width and a height of 1 to 4096");
            // Clearing to 0 here lets gaps between cells stay transparent. The limits checked
            // above keep this to 16,777,216 pixels at most.
            out.pixels.assign(size_t(out.width) * size_t(out.height), 0u);
        } else if (key == "cell") {
            if (out.width == 0)
                return fail("a cell before the atlas line");
            std::string cellName, colour, shape = "fill";
            int x = 0, y = 0, w = 0, h = 0;
            if (!(in >> cellName >> x >> y >> w >> h >> colour))
                return fail("a cell needs a name, a rectangle and a colour");
            in >> shape;
            // The far edges are exclusive: in an atlas 64 wide, x = 60 with w = 4 fits, and w = 5
            // is refused. The drawing loop below has no bounds check of its own and relies on this
            // one.
            if (w < 1 || h < 1 || x < 0 || y < 0 || x + w > out.width || y + h > out.height)
                return fail("cell " + cellName + " is not inside the atlas");
            if (colour.size() != 8 || colour.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
                return fail("cell " + cellName + " needs an ARGB colour of 8 hex digits");
            if (shape != "fill" && shape != "disc" && shape != "frame")
                return fail("cell " + cellName + ": unknown shape " + shape);
            // The digit check above leaves stoul nothing to throw on, since eight hex digits fit
            // 32 bits. The first two digits are alpha: 80FF0000 is red at about half opacity.
            const uint32_t argb = uint32_t(std::stoul(colour, nullptr, 16));
            // The disc's test runs on pixel centres against the radius of the shorter side.
            const double cx = w / 2.0, cy = h / 2.0, r = (w < h ? w : h) / 2.0;
            for (int row = 0; row < h; ++row)
                for (int column = 0; column < w; ++column) {
                    bool inside = true;
                    if (shape == "disc") {
                        // In a 4 x 4 cell r is 2: the corner pixel gives 1.5² + 1.5² = 4.5, above
                        // 4, so it is clear, while its neighbour gives 0.5² + 1.5² = 2.5 and is
                        // coloured.
                        const double dx = column + 0.5 - cx, dy = row + 0.5 - cy;
                        inside = dx * dx + dy * dy <= r * r;
                    } else if (shape == "frame") {
                        // A 5 x 5 frame has a single clear pixel in its middle; a cell of 4 or
                        // less on either side comes out filled.
                        inside = row < 2 || column < 2 || row >= h - 2 || column >= w - 2;
                    }
                    // Pixels outside the shape are written as 0 and not skipped, so a disc or
                    // frame also erases what an earlier cell drew under its clear part.
                    out.pixels[size_t(y + row) * size_t(out.width) + size_t(x + column)] = inside ? argb : 0u;
                }
        } else {
            return fail("unknown item " + key);
        }
    }
    if (out.width == 0)
        return fail("no atlas line");
    return true;
}

namespace {

// The atlas as a palette PNG where the engine reads that back to the very same pixels (flat
// cells have few colours, and a quarter or less of the data inflates that much faster at load);
// otherwise as RGBA.
bool WriteGuiAtlasPng(const std::string& folder, const ScenePicture& picture, std::string* error)
{
    std::vector<uint8_t> png;
    if (EncodePalettePng(picture.pixels.data(), picture.width, picture.height, png)) {
        int w = 0, h = 0, alphaClass = 0;
        std::vector<uint32_t> back;
        // The palette file is kept only if decoding it restores the size and every pixel; a
        // mismatch, like a refusal by the encoder, falls through to the RGBA writer below.
        if (DecodePng(png.data(), png.size(), w, h, alphaClass, back) == PngError::None &&
            w == picture.width && h == picture.height && back == picture.pixels) {
            const std::filesystem::path path = std::filesystem::path(folder) / (picture.name + ".png");
            std::error_code ec;
            std::filesystem::create_directories(path.parent_path(), ec);
            std::ofstream stream(path, std::ios::binary | std::ios::trunc);
            stream.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
            // A folder that could not be made shows up here too, because the stream then fails to
            // open. This returns at once, without trying the RGBA form.
            if (!stream) {
                if (error)
                    *error = "cannot write " + path.string();
                return false;
            }
            return true;
        }
    }
    return WritePngPicture(folder, picture.name, picture.pixels, picture.width, picture.height, error);
}

} // namespace

// Returns 2 for a wrong argument count, 1 for a failure with a message on stderr and 0 on success.
int RunGuiCommand(int argc, char** argv)
{
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: zyfor-assets gui <table.txt> <output folder> [<picture name>]\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    if (!in) {
        std::fprintf(stderr, "zyfor-assets: cannot read %s\n", argv[1]);
        return 1;
    }
    ScenePicture picture;
    std::string error;
    // A picture named on the command line; otherwise the atlas named after its table.
    const std::string name =
        argc == 4 ? std::string(argv[3]) : "GUI/" + std::filesystem::path(argv[1]).stem().string();
    // The order of the two calls means a table with an error writes no picture.
    if (!DrawGuiAtlas(text.str(), name, picture, error) || !WriteGuiAtlasPng(argv[2], picture, &error)) {
        std::fprintf(stderr, "zyfor-assets: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    return 0;
}
