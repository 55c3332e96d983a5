#pragma once

// Reading JSON from outside the program (content, device profiles, key maps,
// scripts). Every reader goes through here so they all refuse the same things
// the same way:
//   - nesting deeper than kMaxJsonDepth (our own walks over a document recurse,
//     and so does dumping one; a hostile file must not blow the stack);
//   - numbers that do not fit a double (1e999), with line and column;
//   - files that are not regular files (a FIFO or /dev/zero would hang the
//     read) or are larger than the reader allows.
// Error texts quote at most a short, printable excerpt of what was read, so a
// message never dumps a whole value or carries bytes that are not UTF-8.
//
// Header-only: the build-time cookers use it too and link nothing of the engine.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace rr {

// Deepest nesting of objects and lists taken. The deepest document we ship
// (the cooked city) has 19 levels.
inline constexpr int kMaxJsonDepth = 100;
// Default size limit of a file read by readTextFile and readJsonFile.
inline constexpr std::uintmax_t kMaxJsonFileBytes = 64u << 20;

// What went wrong, without the file's name; readers add it to their own errors.
class JsonReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Printable text of at most about maxChars characters: control characters and
// bytes that are not UTF-8 become \xNN, a longer text ends in "...".
inline std::string textExcerpt(std::string_view text, size_t maxChars = 60) {
    std::string out;
    size_t shown = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (shown >= maxChars) {
            out += "...";
            break;
        }
        const auto c = static_cast<unsigned char>(text[i]);
        size_t len = c < 0x80           ? 1
                     : (c >> 5) == 0x6  ? 2
                     : (c >> 4) == 0xe  ? 3
                     : (c >> 3) == 0x1e ? 4
                                        : 0;
        bool valid = len > 0 && i + len <= text.size();
        for (size_t k = 1; valid && k < len; ++k)
            valid = (static_cast<unsigned char>(text[i + k]) & 0xc0) == 0x80;
        if (valid && len == 1 && c >= 0x20 && c != 0x7f) {
            out += static_cast<char>(c);
        } else if (valid && len > 1) {
            out.append(text.substr(i, len));
            i += len - 1;
        } else {
            static const char* hex = "0123456789abcdef";
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 0xf];
        }
        ++shown;
    }
    return out;
}

// A value as JSON text, cut to about maxChars characters.
inline std::string jsonExcerpt(const nlohmann::json& value, size_t maxChars = 60) {
    // Containers are cut before they are dumped whole: a list of a million
    // numbers needs only its first few for a message.
    if (value.is_structured() && value.size() > maxChars) {
        nlohmann::json head = value.is_array() ? nlohmann::json::array() : nlohmann::json::object();
        size_t n = 0;
        for (auto it = value.begin(); it != value.end() && n < maxChars; ++it, ++n) {
            if (value.is_array())
                head.push_back(*it);
            else
                head[it.key()] = *it;
        }
        return textExcerpt(head.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                           maxChars);
    }
    return textExcerpt(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                       maxChars);
}

// "line 3, column 7" for a byte offset into text.
inline std::string textPosition(std::string_view text, size_t offset) {
    size_t line = 1, column = 1;
    for (size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

namespace detail {

// Where the nesting first goes past maxDepth (outside strings).
inline size_t depthOverflowOffset(std::string_view text, int maxDepth) {
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxDepth) return i;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return text.size();
}

class LimitedSax : public nlohmann::detail::json_sax_dom_parser<nlohmann::json> {
public:
    using Base = nlohmann::detail::json_sax_dom_parser<nlohmann::json>;
    LimitedSax(nlohmann::json& out, int maxDepth) : Base(out, false), maxDepth_(maxDepth) {}

    bool start_object(std::size_t n) { return deeper() && Base::start_object(n); }
    bool end_object() {
        --depth_;
        return Base::end_object();
    }
    bool start_array(std::size_t n) { return deeper() && Base::start_array(n); }
    bool end_array() {
        --depth_;
        return Base::end_array();
    }
    template <class Exception>
    bool parse_error(std::size_t position, const std::string& token, const Exception& e) {
        failed_ = true;
        position_ = position;
        token_ = token;
        message_ = e.what();
        return false;
    }

    bool tooDeep() const { return tooDeep_; }
    bool failed() const { return failed_; }
    size_t position() const { return position_; }
    const std::string& token() const { return token_; }
    const std::string& message() const { return message_; }

private:
    bool deeper() {
        if (++depth_ <= maxDepth_) return true;
        tooDeep_ = true;
        return false;
    }
    int maxDepth_;
    int depth_ = 0;
    bool tooDeep_ = false;
    bool failed_ = false;
    size_t position_ = 0;
    std::string token_;
    std::string message_;
};

}  // namespace detail

// Parses a whole document. Throws JsonReadError "line L, column C: reason".
inline nlohmann::json parseJson(std::string_view text, int maxDepth = kMaxJsonDepth) {
    nlohmann::json out;
    detail::LimitedSax sax(out, maxDepth);
    const bool ok = nlohmann::json::sax_parse(text.begin(), text.end(), &sax,
                                              nlohmann::json::input_format_t::json, true);
    if (sax.tooDeep())
        throw JsonReadError(textPosition(text, detail::depthOverflowOffset(text, maxDepth)) +
                            ": nested deeper than " + std::to_string(maxDepth) + " levels");
    if (sax.failed() || !ok) {
        std::string reason = sax.message();
        // "[json.exception.parse_error.101] parse error at line 1, column 5: syntax error
        // while parsing value - invalid literal; last read: '...'": keep the reason only,
        // and quote what was read ourselves (it may be long or not UTF-8).
        if (reason.rfind("[json.", 0) == 0)
            if (size_t close = reason.find("] "); close != std::string::npos)
                reason = reason.substr(close + 2);
        if (reason.rfind("parse error", 0) == 0)
            if (size_t colon = reason.find(": "); colon != std::string::npos)
                reason = reason.substr(colon + 2);
        if (size_t last = reason.find("; last read: "); last != std::string::npos)
            reason = reason.substr(0, last);
        if (reason.rfind("number overflow", 0) == 0) reason = "number out of range";
        reason = textExcerpt(reason, 120);
        if (!sax.token().empty()) reason += " (last read: '" + textExcerpt(sax.token(), 40) + "')";
        // The parser counts the byte it stopped at as read.
        const size_t at = sax.position() > 0 ? sax.position() - 1 : 0;
        throw JsonReadError(textPosition(text, at) + ": " +
                            (reason.empty() ? "not valid JSON" : reason));
    }
    return out;
}

// The whole of a regular file of at most maxBytes. Folders, FIFOs, devices
// and sockets are refused before anything is read from them. Throws
// JsonReadError saying why, without the file's name.
inline std::string readTextFile(const std::filesystem::path& file,
                                std::uintmax_t maxBytes = kMaxJsonFileBytes) {
    // Non-blocking, so opening a FIFO with no writer cannot hang us.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) throw JsonReadError(std::string("cannot read it: ") + std::strerror(errno));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        throw JsonReadError(std::string("cannot read it: ") + std::strerror(errno));
    if (S_ISDIR(st.st_mode)) throw JsonReadError("cannot read it: it is a folder");
    if (!S_ISREG(st.st_mode)) throw JsonReadError("cannot read it: it is not a regular file");
    if (static_cast<std::uintmax_t>(st.st_size) > maxBytes)
        throw JsonReadError("cannot read it: it holds " + std::to_string(st.st_size) +
                            " bytes, more than the " + std::to_string(maxBytes) + " allowed");
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw JsonReadError(std::string("cannot read it: ") + std::strerror(errno));
        }
        if (got == 0) break;
        text.append(buffer, static_cast<size_t>(got));
        // It may be growing while we read.
        if (text.size() > maxBytes)
            throw JsonReadError("cannot read it: it holds more than the " +
                                std::to_string(maxBytes) + " bytes allowed");
    }
    return text;
}

// readTextFile, then parseJson.
inline nlohmann::json readJsonFile(const std::filesystem::path& file,
                                   std::uintmax_t maxBytes = kMaxJsonFileBytes) {
    return parseJson(readTextFile(file, maxBytes));
}

}  // namespace rr
