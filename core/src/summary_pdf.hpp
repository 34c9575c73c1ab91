// The PDF document the printed summary draws on: libharu behind a few calls.
// Pages of any size; the embedded faces loaded from memory and embedded as
// subsets; texts already in their display form drawn in runs of the first
// face that has their glyphs (Plus Jakarta Sans or DejaVu Sans Mono, then
// DejaVu Sans, then Symbola, then DejaVu's replacement character, as the
// window draws them);
// filled rectangles and lines; the finished file as bytes, or handed on as
// it is written.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "byte_sink.hpp"

namespace salvane::pdf {

enum class Face : std::uint8_t { Regular, Bold, Mono };

struct Rgb {
    float r = 0;
    float g = 0;
    float b = 0;
};

// A local date and time, to the minute.
struct DateTime {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    bool operator==(const DateTime&) const = default;
};

class Document {
public:
    // A document with the faces loaded, or why libharu could not make one.
    static std::expected<Document, std::string> create();

    Document(Document&& other) noexcept;
    Document& operator=(Document&& other) noexcept;
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;
    ~Document();

    // The title and creation date of the document's information.
    void set_info(std::string_view title, const DateTime& created);

    // A new page of `width` × `height` points (origin at the lower left): the
    // drawing calls that follow go to it.
    void add_page(float width, float height);

    void fill_rect(float x, float y, float width, float height, Rgb color);
    void line(float x0, float y0, float x1, float y1, float width, Rgb color);

    // The advance of a text in display form at `size` points, as drawn.
    float width(std::string_view shown, Face face, float size);
    // Draws a text in display form (left to right) from its baseline's left end.
    void text(float x, float y, std::string_view shown, Face face, float size, Rgb color);
    // The text cut to `max_width` with an ellipsis, whole glyphs kept: at its
    // end, or, for a line that reads from the right, at its left (its right end
    // kept). The text itself when it fits.
    std::string fitted(std::string_view shown, Face face, float size, float max_width,
                       bool reads_from_right);

    // The whole file, or why libharu could not write it. The document is
    // spent afterwards.
    std::expected<std::string, std::string> finish();
    // The same bytes handed to `out` as libharu writes them; a failure when
    // `out` refused some.
    std::expected<void, std::string> finish(const ByteSink& out);

private:
    struct State;
    explicit Document(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace salvane::pdf
