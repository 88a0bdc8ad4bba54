// SPDX-License-Identifier: AGPL-3.0-or-later
// Turns resource files into a C++ resource table, BinaryData.h and BinaryData.cpp,
// in the shape the JUCE Projucer and juceaide give it, so code written against
// that familiar interface works unchanged. We make it ourselves because juceaide
// does not run on every build machine.
//
//   tessaron-binarydata [--namespace NAME] OUT_DIR FILE...
//
// NAME (default BinaryData) is the namespace and the name of the two files, so
// a second table (the artwork at twice its size) can sit beside the first.
// The files keep the order given on the command line: it is the order of
// namedResourceList and originalFilenames. Outputs are rewritten only when their
// text changes, so an unchanged resource set does not trigger a recompile.

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{
struct Resource
{
    std::string path;      // as given
    std::string fileName;  // last path component
    std::string name;      // C++ identifier, e.g. "panel_png"
    std::vector<unsigned char> bytes;
};

std::string baseName (const std::string& path)
{
    auto slash = path.find_last_of ("/\\");
    return slash == std::string::npos ? path : path.substr (slash + 1);
}

bool isIdentChar (unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// "panel.png" -> "panel_png"; anything that is not a letter, digit or underscore
// becomes an underscore, and a leading digit gets one in front.
std::string identifierFor (const std::string& fileName)
{
    std::string id;
    for (unsigned char c : fileName)
        id += isIdentChar (c) ? static_cast<char> (c) : '_';
    if (id.empty() || (id[0] >= '0' && id[0] <= '9'))
        id = "_" + id;
    return id;
}

// The lookup hash: h = 31 h + c over the name's bytes, wrapping in 32 bits.
// Must stay identical to the loop emitted into getNamedResource below.
std::uint32_t nameHash (const std::string& s)
{
    std::uint32_t h = 0;
    for (unsigned char c : s)
        h = 31u * h + c;
    return h;
}

bool readFile (const std::string& path, std::vector<unsigned char>& out)
{
    std::ifstream in (path, std::ios::binary);
    if (! in)
        return false;
    out.assign (std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>());
    return ! in.bad();
}

bool writeIfChanged (const std::string& path, const std::string& text)
{
    {
        std::ifstream in (path, std::ios::binary);
        if (in)
        {
            std::string old ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
            if (old == text)
                return true;
        }
    }
    std::ofstream out (path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    return static_cast<bool> (out);
}

std::string cString (const std::string& s)
{
    std::string r = "\"";
    for (unsigned char c : s)
    {
        if (c == '"' || c == '\\')
        {
            r += '\\';
            r += static_cast<char> (c);
        }
        else if (c < 32 || c >= 127)
        {
            char buf[8];
            std::snprintf (buf, sizeof (buf), "\\%03o", c);
            r += buf;
        }
        else
        {
            r += static_cast<char> (c);
        }
    }
    return r + "\"";
}

const char* const banner =
    "/* =========================================================================================\n"
    "\n"
    "   This is an auto-generated file: Any edits you make may be overwritten!\n"
    "\n"
    "*/\n\n";

std::string makeHeader (const std::string& space, const std::vector<Resource>& res)
{
    std::ostringstream h;
    h << banner << "#pragma once\n\nnamespace " << space << "\n{\n";
    for (auto& r : res)
    {
        h << "    extern const char*   " << r.name << ";\n";
        h << "    const int            " << r.name << "Size = " << r.bytes.size() << ";\n\n";
    }
    h << "    // Number of elements in the namedResourceList and originalFileNames arrays.\n"
         "    const int namedResourceListSize = " << res.size() << ";\n\n"
         "    // Points to the start of a list of resource names.\n"
         "    extern const char* namedResourceList[];\n\n"
         "    // Points to the start of a list of resource filenames.\n"
         "    extern const char* originalFilenames[];\n\n"
         "    // If you provide the name of one of the binary resource variables above, this function will\n"
         "    // return the corresponding data and its size (or a null pointer if the name isn't found).\n"
         "    const char* getNamedResource (const char* resourceNameUTF8, int& dataSizeInBytes);\n\n"
         "    // If you provide the name of one of the binary resource variables above, this function will\n"
         "    // return the corresponding original, non-mangled filename (or a null pointer if the name isn't found).\n"
         "    const char* getNamedResourceOriginalFilename (const char* resourceNameUTF8);\n"
         "}\n";
    return h.str();
}

std::string makeSource (const std::string& space, const std::vector<Resource>& res)
{
    std::ostringstream c;
    c << banner << "#include <cstring>\n\nnamespace " << space << "\n{\n\n";

    for (size_t i = 0; i < res.size(); ++i)
    {
        auto& r = res[i];
        c << "//================== " << r.fileName << " ==================\n";
        c << "static const unsigned char temp_binary_data_" << i << "[] =\n{ ";
        // An empty file still needs one element; its size constant stays 0.
        if (r.bytes.empty())
            c << "0";
        int column = 2;
        for (size_t b = 0; b < r.bytes.size(); ++b)
        {
            std::string v = std::to_string (r.bytes[b]);
            if (b + 1 < r.bytes.size())
                v += ',';
            if (column + (int) v.size() > 200)
            {
                c << '\n';
                column = 0;
            }
            c << v;
            column += (int) v.size();
        }
        c << ",0,0 };\n\n";
        c << "const char* " << r.name << " = (const char*) temp_binary_data_" << i << ";\n\n";
    }

    c << "\nconst char* getNamedResource (const char* resourceNameUTF8, int& numBytes);\n"
         "const char* getNamedResource (const char* resourceNameUTF8, int& numBytes)\n"
         "{\n"
         "    unsigned int hash = 0;\n\n"
         "    if (resourceNameUTF8 != nullptr)\n"
         "        for (auto* p = resourceNameUTF8; *p != 0; ++p)\n"
         "            hash = 31 * hash + (unsigned int) (unsigned char) *p;\n\n"
         "    const char* data = nullptr;\n"
         "    const char* name = nullptr;\n"
         "    int size = 0;\n\n"
         "    switch (hash)\n"
         "    {\n";
    for (auto& r : res)
    {
        char hex[16];
        std::snprintf (hex, sizeof (hex), "0x%08x", nameHash (r.name));
        c << "        case " << hex << ":  data = " << r.name << "; size = " << r.bytes.size()
          << "; name = " << cString (r.name) << "; break;\n";
    }
    c << "        default: break;\n"
         "    }\n\n"
         "    // The hash only narrows the search: a different name that happens to share\n"
         "    // it must not be handed another resource's bytes.\n"
         "    if (data != nullptr && std::strcmp (name, resourceNameUTF8) == 0)\n"
         "    {\n"
         "        numBytes = size;\n"
         "        return data;\n"
         "    }\n\n"
         "    numBytes = 0;\n"
         "    return nullptr;\n"
         "}\n\n";

    c << "const char* namedResourceList[] =\n{\n";
    for (size_t i = 0; i < res.size(); ++i)
        c << "    " << cString (res[i].name) << (i + 1 < res.size() ? ",\n" : "\n");
    c << "};\n\n";

    c << "const char* originalFilenames[] =\n{\n";
    for (size_t i = 0; i < res.size(); ++i)
        c << "    " << cString (res[i].fileName) << (i + 1 < res.size() ? ",\n" : "\n");
    c << "};\n\n";

    c << "const char* getNamedResourceOriginalFilename (const char* resourceNameUTF8);\n"
         "const char* getNamedResourceOriginalFilename (const char* resourceNameUTF8)\n"
         "{\n"
         "    if (resourceNameUTF8 == nullptr)\n"
         "        return nullptr;\n\n"
         "    for (unsigned int i = 0; i < (sizeof (namedResourceList) / sizeof (namedResourceList[0])); ++i)\n"
         "        if (std::strcmp (namedResourceList[i], resourceNameUTF8) == 0)\n"
         "            return originalFilenames[i];\n\n"
         "    return nullptr;\n"
         "}\n\n"
         "}\n";
    return c.str();
}
} // namespace

int main (int argc, char** argv)
{
    std::string space = "BinaryData";
    int first = 1;
    if (argc > 2 && std::string (argv[1]) == "--namespace")
    {
        space = argv[2];
        first = 3;
    }
    if (argc < first + 2 || space.empty() || identifierFor (space) != space)
    {
        std::cerr << "usage: " << (argc > 0 ? argv[0] : "tessaron-binarydata") << " [--namespace NAME] OUT_DIR FILE...\n";
        return 2;
    }

    const std::string outDir = argv[first];
    std::vector<Resource> res;
    std::set<std::string> names;
    std::set<std::uint32_t> hashes;

    for (int i = first + 1; i < argc; ++i)
    {
        Resource r;
        r.path = argv[i];
        r.fileName = baseName (r.path);
        r.name = identifierFor (r.fileName);
        if (! readFile (r.path, r.bytes))
        {
            std::cerr << "binarydata: cannot read " << r.path << "\n";
            return 1;
        }
        if (! names.insert (r.name).second)
        {
            std::cerr << "binarydata: two files map to the resource name " << r.name << "\n";
            return 1;
        }
        // getNamedResource switches on the hash, so the set must be free of collisions.
        if (! hashes.insert (nameHash (r.name)).second)
        {
            std::cerr << "binarydata: resource name " << r.name << " collides with another one's hash\n";
            return 1;
        }
        res.push_back (std::move (r));
    }

    if (! writeIfChanged (outDir + "/" + space + ".h", makeHeader (space, res))
        || ! writeIfChanged (outDir + "/" + space + ".cpp", makeSource (space, res)))
    {
        std::cerr << "binarydata: cannot write into " << outDir << "\n";
        return 1;
    }
    return 0;
}
