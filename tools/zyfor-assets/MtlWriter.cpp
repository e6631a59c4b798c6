/*
 * Writes material fields as a byte record for a chosen file version, and lists a material file as
 * text. The writer walks the record once in file order, and each version test decides whether a
 * field is present, is zero filler or has another width, so the order of the statements is the
 * file format. Over-long names are noted on the way and rejected at the end. The listing goes
 * through ReadMaterialFileFields, so it shows what the reader makes of a file.
 */
#include "MtlWriter.h"

#include "core/ByteReader.h"

#include <cstdio>
#include <cstring>

namespace {

// Applied only when writing versions below 29: model 2 is stored as 3, and model 3 as 9.
int OldLightingModel(int model)
{
    switch (model) {
    case 2:
        return 3;
    case 3:
        return 9;
    default:
        return model; // 0, 1 and 4.. keep their numbers
    }
}

// Appends values low byte first whatever the host's byte order, so 0x1234 becomes 34 12.
class Out
{
public:
    void U8(int v) { bytes_.push_back(uint8_t(v)); }
    void U16(int v)
    {
        U8(v & 0xFF);
        U8((v >> 8) & 0xFF);
    }
    void U32(uint32_t v)
    {
        U16(int(v & 0xFFFF));
        U16(int(v >> 16));
    }
    void F32(float f)
    {
        // Copies the float's bits unchanged; a conversion would round the value.
        uint32_t v;
        std::memcpy(&v, &f, 4);
        U32(v);
    }
    void Zeros(int n)
    {
        for (int i = 0; i < n; ++i)
            U8(0);
    }
    // One length byte, then the characters with no terminator. An empty name is a single zero
    // byte. An over-long name writes nothing.
    bool Str(std::string_view s)
    {
        if (s.size() > 255)
            return false;
        U8(int(s.size()));
        bytes_.insert(bytes_.end(), s.begin(), s.end());
        return true;
    }
    std::vector<uint8_t>& Bytes() { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

} // namespace

// Returns an empty vector on failure, with the reason in `error` unless that is null.
std::vector<uint8_t> WriteMaterialFile(const MaterialFileFields& f, int v, bool wrapped, std::string* error)
{
    auto fail = [&](const char* message) {
        if (error)
            *error = message;
        return std::vector<uint8_t>();
    };
    if (v < 0 || v > kCurrentMaterialVersion)
        return fail("version must be 0..29");
    Out o;
    bool ok = true;
    o.U8(v);
    o.U8(v < 29 ? OldLightingModel(f.lightingModel) : f.lightingModel);
    // The tag takes exactly eight bytes, padded with zeros: "AB" is followed by six of them.
    if (v >= 16)
        for (int i = 0; i < 8; ++i)
            o.U8(i < int(std::strlen(f.tag)) ? f.tag[i] : 0);
    // Flags appear once in a record: here from version 9 on, further down for older ones. The low
    // 16 bits are kept.
    if (v >= 9)
        o.U16(int(f.flags & 0xFFFF));
    if (v < 15)
        ok &= o.Str(""); // no legacy model override
    if (v < 18)
        ok &= o.Str("");
    // Versions 25 and 26 have seven texture slots. The fields hold six, so the seventh gets an
    // empty name and, below, address mode 1.
    const int textures = v < 25 ? 4 : (v <= 26 ? 7 : 6);
    for (int i = 0; i < textures; ++i)
        ok &= o.Str(i < 6 ? f.textures[i] : std::string_view());
    if (v >= 2)
        ok &= o.Str(f.bumpMap);
    if (v >= 7 && v <= 14)
        ok &= o.Str("");
    if (v < 29)
        ok &= o.Str("");
    if (v >= 14)
        ok &= o.Str(f.furTexture);
    for (const auto& layer : f.colours)
        for (float value : layer)
            o.F32(value);
    // Must use the same slot count as the names above.
    if (v >= 4)
        for (int i = 0; i < textures; ++i)
            o.U8(i < 6 ? f.addressModes[i] : 1);
    if (v < 11)
        o.Zeros(4);
    if (v < 9)
        o.U16(int(f.flags & 0xFFFF));
    if (v >= 19) {
        o.F32(f.sortDepthBias);
        o.U32(uint32_t(f.sortOrder));
    }
    // Before version 21 the alpha mode is two bytes wide and there is no cull mode.
    if (v >= 21) {
        o.U8(f.alphaMode);
        o.U8(f.blendMode);
        o.U8(f.cullMode);
    } else {
        o.U16(f.alphaMode);
        o.U8(f.blendMode);
    }
    if (v >= 23)
        o.U8(f.alphaRef);
    o.U32(f.ambient);
    // Below 15 neither colour is stored, from 15 to 19 only specular, and from 20 on diffuse comes
    // before specular.
    if (v < 15) {
        o.Zeros(4);
    } else if (v < 20) {
        o.U32(f.specular);
    } else {
        o.U32(f.diffuse);
        o.U32(f.specular);
    }
    o.F32(f.specularPower);
    if (v >= 3)
        o.F32(f.specularIntensity);
    if (v <= 16)
        o.Zeros(20);
    if (v >= 13) {
        o.F32(f.cookReflectance);
        o.F32(f.cookRoughness);
        o.F32(f.cookScale);
    }
    if (v >= 14) {
        o.U8(f.furLayers);
        o.F32(f.furLength);
        o.F32(f.furScale);
    }
    if (v < 28)
        o.Zeros(4);
    if (v >= 24) {
        o.F32(f.reservedFloats[0]);
        o.F32(f.reservedFloats[1]);
    }
    if (v >= 26) {
        for (int b : f.reservedBytes)
            o.U8(b);
        o.F32(f.reservedFloats[2]);
    }
    // One test covers all the names, because `ok` gathers each Str result. The partly written
    // record is dropped.
    if (!ok)
        return fail("a name is longer than 255 bytes");
    // Bytes() returns a reference, so without the move the vector would be copied.
    if (!wrapped)
        return std::move(o.Bytes());
    // The wrapper is the word 4 and the total file size less 16: a record of 200 bytes gives 208 -
    // 16 = 192.
    std::vector<uint8_t> file(8);
    StoreU32LE(file.data(), 4);
    StoreU32LE(file.data() + 4, uint32_t(o.Bytes().size() + 8 - 16));
    file.insert(file.end(), o.Bytes().begin(), o.Bytes().end());
    return file;
}

// The names in `f` are views, so `file` has to stay unchanged while the lines are made.
std::string DumpMaterialFile(const std::vector<uint8_t>& file)
{
    MaterialFileFields f;
    if (!ReadMaterialFileFields(file, f))
        return std::string();
    std::string text;
    // Each line is formatted here first; snprintf cuts one that would not fit rather than running
    // over.
    char line[512];
    auto add = [&](const char* format, auto... values) {
        std::snprintf(line, sizeof line, format, values...);
        text += line;
        text += '\n';
    };
    // A view need not end in a zero byte, which %s requires. The temporary string lives until the
    // add call is done.
    auto name = [](std::string_view s) { return std::string(s); };
    add("version %d", f.version);
    add("tag \"%s\" node %d", f.tag, f.node);
    add("lightingModel %d", f.lightingModel);
    add("flags 0x%04X", unsigned(f.flags));
    for (int i = 0; i < f.textureCount; ++i)
        add("texture%d \"%s\" address %d", i, name(f.textures[i]).c_str(), int(f.addressModes[i]));
    add("bumpMap \"%s\"", name(f.bumpMap).c_str());
    add("furTexture \"%s\"", name(f.furTexture).c_str());
    for (int i = 0; i < 4; ++i)
        add("colour%d %g %g %g %g", i, double(f.colours[i][0]), double(f.colours[i][1]),
            double(f.colours[i][2]), double(f.colours[i][3]));
    add("sortDepthBias %g sortOrder %d", double(f.sortDepthBias), f.sortOrder);
    add("alphaMode %d blendMode %d cullMode %d alphaRef %d", f.alphaMode, f.blendMode, f.cullMode,
        f.alphaRef);
    add("ambient 0x%08X diffuse 0x%08X specular 0x%08X", unsigned(f.ambient), unsigned(f.diffuse),
        unsigned(f.specular));
    add("specularPower %g specularIntensity %g", double(f.specularPower), double(f.specularIntensity));
    add("cook %g %g %g", double(f.cookReflectance), double(f.cookRoughness), double(f.cookScale));
    add("fur %d %g %g", f.furLayers, double(f.furLength), double(f.furScale));
    return text;
}
