// A JSON writer that hands its bytes on as it goes, so that a large document
// is never held whole: the same bytes as nlohmann::ordered_json's
// dump(indent, ' ', false, error_handler_t::replace) of the same document,
// compact or indented (members in the order written, integers in decimal,
// strings escaped minimally with malformed UTF-8 written as U+FFFD).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "byte_sink.hpp"

namespace salvane {

// Appends `text` to `out` as the body of a JSON string (without its quotes):
// '"', '\\', \b \t \n \f \r and the other controls as \u00xx in lowercase
// escaped, everything else as raw UTF-8, each malformed sequence as U+FFFD.
void append_json_escaped(std::string& out, std::string_view text);

class JsonWriter {
public:
    // `indent` < 0: compact, on one line; else that many spaces per level.
    explicit JsonWriter(ByteSink sink, int indent = -1);

    void begin_object();
    void end_object();
    void begin_array();
    void end_array();
    // The next member's name, inside an object; its value follows.
    void key(std::string_view name);

    void string(std::string_view text);
    void number(std::int64_t value);
    void number(std::uint64_t value);
    void number(std::uint32_t value) { number(std::uint64_t{value}); }
    void boolean(bool value);
    void null();

    // A whole member: key, then value.
    template <class T>
    void member(std::string_view name, const T& value) {
        key(name);
        write(value);
    }

    // Writes raw bytes after what was written (a final newline, say).
    void raw(std::string_view bytes);

    // Sends what is still buffered to the sink; false when the sink refused
    // any bytes so far.
    bool flush();

private:
    void write(std::string_view text) { string(text); }
    void write(const std::string& text) { string(text); }
    void write(const char* text) { string(text); }
    void write(bool value) { boolean(value); }
    void write(std::int64_t value) { number(value); }
    void write(std::uint64_t value) { number(value); }
    void write(std::uint32_t value) { number(value); }
    void write(std::uint8_t value) { number(std::uint64_t{value}); }
    void write(int value) { number(std::int64_t{value}); }

    void before_value();
    void open(char bracket);
    void close(char bracket);
    void newline(std::size_t depth);
    void spill();

    struct Level {
        bool empty = true;
    };
    ByteSink sink_;
    int indent_;
    std::string buffer_;
    std::vector<Level> levels_;
    bool after_key_ = false;
    bool failed_ = false;
};

}  // namespace salvane
