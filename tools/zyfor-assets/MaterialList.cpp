/*
 * Parses a text list of materials into entries ready for the material file writer. Each line gives
 * a name, a tag and a lighting model, followed by key=value settings that override a set of
 * defaults. Texture names are kept as strings in the entry, and a last pass over the whole vector
 * points the file fields at them. The first bad line stops the parse with its number.
 */
#include "MaterialList.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <sstream>

namespace {

// Reads exactly count values separated by commas: with count 2, "1,2" passes, while "1" and
// "1,2,3" fail. The classic locale keeps the decimal point a point on every system. Values are
// stored as they are read, so a failure can leave out partly changed.
bool Numbers(const std::string& value, float* out, int count)
{
    std::stringstream in(value);
    in.imbue(std::locale::classic());
    for (int i = 0; i < count; ++i) {
        std::string item;
        if (!std::getline(in, item, ','))
            return false;
        std::stringstream one(item);
        one.imbue(std::locale::classic());
        if (!(one >> out[i]))
            return false;
    }
    std::string rest;
    return !std::getline(in, rest);
}

// Base 0 lets the prefix choose the notation: "0x10" is 16, "010" is octal 8 and "10" is ten. The
// whole text must be used up, so "10a" fails.
bool Integer(const std::string& value, long long& out)
{
    char* end = nullptr;
    out = std::strtoll(value.c_str(), &end, 0);
    return !value.empty() && end && *end == 0;
}

// Replaces the whole struct, so it must run before the tag, the lighting model or a setting is
// stored.
void SetDefaults(MaterialFileFields& f)
{
    f = MaterialFileFields();
    const float layers[4][4] = {{1, 1, 1, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}};
    std::memcpy(f.colours, layers, sizeof layers);
    for (auto& mode : f.addressModes)
        mode = 1;
    f.ambient = 0xFF808080u;
    f.diffuse = 0xFFF0F0F0u;
    f.specular = 0xFFFFFFFFu;
    f.specularPower = 10.0f;
    f.specularIntensity = 0.3f;
    f.cookRoughness = 0.3f;
    f.cookReflectance = 0.9f;
    f.cookScale = 0.6f;
    f.furLayers = 16;
    f.furLength = 0.02f;
    f.furScale = 1.0f;
    f.sortOrder = 1000;
    f.cullMode = 3;
    f.alphaRef = 255;
}

// Tries the keys with text or lists first, then the floats, and the integers last, because the
// integer check rejects values such as a path or "0.5". An unknown key and an unreadable value
// both return false.
bool Apply(MaterialListEntry& e, const std::string& key, const std::string& value)
{
    MaterialFileFields& f = e.fields;
    long long n = 0;
    float v[6];
    if (key.size() == 4 && key.compare(0, 3, "tex") == 0 && key[3] >= '0' && key[3] <= '5') {
        // Only the entry's own string is set here; the view in the fields follows at the end of
        // ParseMaterialList.
        e.textures[key[3] - '0'] = value;
        return true;
    }
    if (key.size() == 7 && key.compare(0, 6, "colour") == 0 && key[6] >= '0' && key[6] <= '3')
        return Numbers(value, f.colours[key[6] - '0'], 4);
    if (key == "bump")
        return e.bumpMap = value, true;
    if (key == "fur")
        return e.furTexture = value, true;
    if (key == "address") {
        if (!Numbers(value, v, 6))
            return false;
        // The numbers were read as floats, so the cast drops a fraction.
        for (int i = 0; i < 6; ++i)
            f.addressModes[i] = uint8_t(v[i]);
        return true;
    }
    if (key == "cook") {
        if (!Numbers(value, v, 3))
            return false;
        // The list's order is reflectance, roughness, scale.
        f.cookReflectance = v[0];
        f.cookRoughness = v[1];
        f.cookScale = v[2];
        return true;
    }
    struct FloatKey
    {
        const char* key;
        float* field;
    };
    // The pointers lead into this entry's fields, so the table is built anew on each call.
    const FloatKey floats[] = {{"power", &f.specularPower},
                               {"intensity", &f.specularIntensity},
                               {"furLength", &f.furLength},
                               {"furScale", &f.furScale},
                               {"sortBias", &f.sortDepthBias}};
    for (const FloatKey& k : floats)
        if (key == k.key)
            return Numbers(value, k.field, 1);
    if (!Integer(value, n))
        return false;
    struct IntKey
    {
        const char* key;
        int* field;
    };
    const IntKey ints[] = {{"furLayers", &f.furLayers}, {"blend", &f.blendMode},
                           {"alpha", &f.alphaMode},     {"cull", &f.cullMode},
                           {"alphaRef", &f.alphaRef},   {"sortOrder", &f.sortOrder}};
    for (const IntKey& k : ints)
        if (key == k.key)
            return *k.field = int(n), true;
    // These four use all 32 bits: 0xFF808080 is 4286611584, too big for a 32-bit int, which is why
    // n is a long long.
    if (key == "flags")
        return f.flags = uint32_t(n), true;
    if (key == "ambient")
        return f.ambient = uint32_t(n), true;
    if (key == "diffuse")
        return f.diffuse = uint32_t(n), true;
    if (key == "specular")
        return f.specular = uint32_t(n), true;
    return false;
}

} // namespace

bool ParseMaterialList(const std::string& text, std::vector<MaterialListEntry>& entries, std::string* error)
{
    std::stringstream lines(text);
    std::string line;
    int number = 0;
    auto fail = [&](const std::string& what) {
        if (error)
            *error = "line " + std::to_string(number) + ": " + what;
        return false;
    };
    while (std::getline(lines, line)) {
        ++number;
        if (size_t hash = line.find('#'); hash != std::string::npos)
            line.resize(hash);
        std::stringstream words(line);
        MaterialListEntry e;
        std::string tag, model;
        // A name with spaces goes in double quotes. A line with no name, blank or only a comment,
        // is skipped.
        if (!(words >> std::quoted(e.name)))
            continue;
        if (!(words >> tag >> model))
            return fail("expected <name> <tag> <lighting model>");
        long long m = 0;
        // The tag's length is limited before the copy below, which takes exactly its characters
        // and adds no terminator.
        if (tag.size() > 8 || !Integer(model, m))
            return fail("bad tag or lighting model");
        SetDefaults(e.fields);
        std::memcpy(e.fields.tag, tag.c_str(), tag.size());
        e.fields.lightingModel = int(m);
        std::string setting;
        while (words >> setting) {
            // The split is at the first '=', so a value may contain more of them, but no spaces,
            // since words end there.
            size_t eq = setting.find('=');
            if (eq == std::string::npos || !Apply(e, setting.substr(0, eq), setting.substr(eq + 1)))
                return fail("bad setting \"" + setting + "\"");
        }
        entries.push_back(std::move(e));
    }
    // Views into the entries' own strings, made once the vector no longer moves.
    for (MaterialListEntry& e : entries) {
        // The count is 6 even when fewer textures are named; the others are empty views. Moving or
        // copying an entry after this needs the views made again, since they refer to the strings
        // of the entry they were made from.
        e.fields.textureCount = 6;
        for (int i = 0; i < 6; ++i)
            e.fields.textures[i] = e.textures[i];
        e.fields.bumpMap = e.bumpMap;
        e.fields.furTexture = e.furTexture;
    }
    return true;
}
