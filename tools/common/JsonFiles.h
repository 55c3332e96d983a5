#pragma once

// Reading a description and writing cooked files, for the cookers: a file
// that cannot be read, is not JSON (or nests too deep) or cannot be written is an `Error` (the
// cooker's own exception type) naming the file. Writes go through a
// temporary file, so a stopped build never leaves half a scene behind.

#include <nlohmann/json.hpp>

#include "engine/core/JsonRead.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

namespace rr::tools {

template <class Error>
nlohmann::json readJsonFile(const std::filesystem::path& file) {
    std::string text;
    try {
        text = readTextFile(file);
    } catch (const JsonReadError& e) {
        throw Error(file.string() + ": cannot be read (missing?): " + e.what());
    }
    try {
        return parseJson(text);
    } catch (const JsonReadError& e) {
        throw Error(file.string() + ": not valid JSON: " + e.what());
    }
}

// Compact JSON and a newline.
template <class Error>
void writeJsonFile(const std::filesystem::path& file, const nlohmann::json& j) {
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    const std::filesystem::path temp = file.string() + ".tmp";
    {
        std::ofstream o(temp, std::ios::binary | std::ios::trunc);
        if (!o) throw Error(temp.string() + ": cannot be written");
        o << j.dump() << '\n';
        if (!o) throw Error(temp.string() + ": cannot be written");
    }
    std::filesystem::rename(temp, file, ec);
    if (ec) throw Error(file.string() + ": cannot be written: " + ec.message());
}

}  // namespace rr::tools
