// libharu 2.3.0 behind the calls of summary_pdf.hpp. That version loads a
// TrueType face only from a file, so the embedded bytes are handed to its own
// face loader through a reader stream over them (nothing is written to disk);
// it embeds only the glyphs whose width was asked (a subset, tagged so), with
// the parts of a composite glyph one level down only, so the parts of parts
// (DejaVu's joined Arabic letters are made so) are added here; its
// UTF-8 encoding writes each character as its UTF-16 code, so characters
// beyond U+FFFF are drawn as the replacement character, and the character map
// it gives text extraction (an encoding CMap, which readers reject) is
// replaced by an identity one. libharu keeps every page's drawing operators
// until the file is written and compresses them only then: each page's are
// compressed here as soon as the page is drawn (zlib's fastest level, a
// stream libharu then writes as it is), so that a summary of thousands of
// pages is never held uncompressed; the file goes straight to the caller's
// sink, without a copy of it in libharu's memory.
//
// Sections: faces · document · pages and drawing · text · the file.
#include "summary_pdf.hpp"

#include <hpdf.h>
#include <hpdf_doc.h>
#include <hpdf_font.h>
#include <hpdf_fontdef.h>
#include <hpdf_objects.h>
#include <hpdf_pages.h>
#include <hpdf_streams.h>
#include <zlib.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "embedded_fonts.hpp"
#include "text.hpp"

namespace salvane::pdf {

namespace {

// ---- faces -------------------------------------------------------------------------

enum FontId : std::uint8_t {
    kJakartaRegular,
    kJakartaBold,
    kDejaVuSans,
    kDejaVuMono,
    kSymbola,
    kFontCount
};

constexpr char32_t kReplacement = 0xFFFD;

// An embedded face read through libharu's reader stream.
struct FontBytes {
    const unsigned char* data = nullptr;
    std::size_t size = 0;
    std::size_t position = 0;
};

HPDF_STATUS read_bytes(HPDF_Stream stream, HPDF_BYTE* out, HPDF_UINT* size) {
    auto* bytes = static_cast<FontBytes*>(stream->attr);
    const std::size_t left = bytes->size - bytes->position;
    const std::size_t n = *size < left ? *size : left;
    std::memcpy(out, bytes->data + bytes->position, n);
    bytes->position += n;
    if (n < *size) {
        *size = static_cast<HPDF_UINT>(n);
        return HPDF_STREAM_EOF;  // as libharu's memory streams tell the end
    }
    return HPDF_OK;
}

HPDF_STATUS seek_bytes(HPDF_Stream stream, HPDF_INT offset, HPDF_WhenceMode mode) {
    auto* bytes = static_cast<FontBytes*>(stream->attr);
    const long long base = mode == HPDF_SEEK_SET   ? 0
                           : mode == HPDF_SEEK_CUR ? static_cast<long long>(bytes->position)
                                                   : static_cast<long long>(bytes->size);
    const long long target = base + offset;
    if (target < 0 || target > static_cast<long long>(bytes->size))
        return HPDF_SetError(stream->error, HPDF_STREAM_EOF, 0);
    bytes->position = static_cast<std::size_t>(target);
    return HPDF_OK;
}

HPDF_INT32 tell_bytes(HPDF_Stream stream) {
    return static_cast<HPDF_INT32>(static_cast<FontBytes*>(stream->attr)->position);
}

HPDF_UINT32 size_of_bytes(HPDF_Stream stream) {
    return static_cast<HPDF_UINT32>(static_cast<FontBytes*>(stream->attr)->size);
}

// The file's bytes on their way to the caller's sink, gathered into pieces
// of about 64 KiB: libharu writes a token at a time.
struct FileOut {
    static constexpr std::size_t kPiece = 64 * 1024;
    const ByteSink& sink;
    std::string piece;
    bool failed = false;

    bool send() {
        if (!failed && !piece.empty()) failed = !sink(piece);
        piece.clear();
        return !failed;
    }
};

// A refusal of the sink stops libharu's writing.
HPDF_STATUS send_bytes(HPDF_Stream stream, const HPDF_BYTE* data, HPDF_UINT size) {
    auto& out = *static_cast<FileOut*>(stream->attr);
    out.piece.append(reinterpret_cast<const char*>(data), size);
    if (out.piece.size() < FileOut::kPiece || out.send()) return HPDF_OK;
    return HPDF_SetError(stream->error, HPDF_FILE_IO_ERROR, 0);
}

// The filter of a page's operators compressed here: libharu writes the
// stream as it is, its dictionary saying how to read it.
HPDF_STATUS write_flate_filter(HPDF_Dict, HPDF_Stream stream) {
    return HPDF_Stream_WriteStr(stream, "/Filter /FlateDecode\012");
}

// A loaded face: its definition, its font once drawn with, and what has been
// asked of it about the characters of the Basic Multilingual Plane.
struct Font {
    FontBytes bytes;
    HPDF_FontDef def = nullptr;
    HPDF_Font font = nullptr;
    std::vector<std::int16_t> widths;  // per 1000 of the em; kUnknownWidth until asked
    std::vector<std::uint8_t> glyphs;  // 0 not asked, 1 has a glyph, 2 has none
};
constexpr std::int16_t kUnknownWidth = -32768;

// The faces tried in turn for each face of the summary. Symbola, for what
// DejaVu lacks (the mark of a NUL, symbols), is loaded when first tried.
constexpr std::array<std::array<FontId, 3>, 3> kChains{{
    {kJakartaRegular, kDejaVuSans, kSymbola},
    {kJakartaBold, kDejaVuSans, kSymbola},
    {kDejaVuMono, kDejaVuSans, kSymbola},
}};

// The identity from UTF-16 codes to characters, for text extraction: every
// code of the plane but the surrogates, in runs that keep their high byte.
std::string identity_to_unicode() {
    std::vector<std::string> ranges;
    for (unsigned high = 0; high <= 0xFF; ++high) {
        if (high >= 0xD8 && high <= 0xDF) continue;
        char line[40];
        std::snprintf(line, sizeof line, "<%02X00> <%02XFF> <%02X00>\n", high, high, high);
        ranges.emplace_back(line);
    }
    std::string cmap =
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
        "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
        "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    for (std::size_t i = 0; i < ranges.size(); i += 100) {
        const std::size_t n = ranges.size() - i < 100 ? ranges.size() - i : 100;
        cmap += std::to_string(n) + " beginbfrange\n";
        for (std::size_t j = i; j < i + n; ++j) cmap += ranges[j];
        cmap += "endbfrange\n";
    }
    cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    return cmap;
}

}  // namespace

// ---- document ----------------------------------------------------------------------

struct Document::State {
    HPDF_Doc doc = nullptr;
    // The first failure libharu reported; later calls do nothing.
    HPDF_STATUS failure = HPDF_OK;
    HPDF_STATUS failure_detail = 0;
    std::array<Font, kFontCount> fonts;
    bool symbola_tried = false;

    // the page being drawn and what it has been told so far
    HPDF_Page page = nullptr;
    bool in_text = false;
    HPDF_Font page_font = nullptr;
    float page_size = 0;
    std::optional<Rgb> fill;
    std::optional<Rgb> stroke;

    // per text: its characters, and the run of one font being gathered
    std::u32string chars;
    std::string run;
    // a page's operators once compressed
    std::string packed;

    ~State() {
        if (doc) HPDF_Free(doc);
    }

    static void on_error(HPDF_STATUS code, HPDF_STATUS detail, void* data) {
        auto* state = static_cast<State*>(data);
        if (state->failure != HPDF_OK) return;
        state->failure = code;
        state->failure_detail = detail;
    }

    std::string failure_text() const {
        char text[96];
        std::snprintf(text, sizeof text, "erreur 0x%04X (%u) de la biblioth\u00E8que PDF",
                      static_cast<unsigned>(failure), static_cast<unsigned>(failure_detail));
        return text;
    }

    bool load(FontId id, const unsigned char* data, std::size_t size, const char* tag) {
        Font& f = fonts[id];
        f.bytes = FontBytes{data, size, 0};
        HPDF_Stream stream = HPDF_CallbackReader_New(doc->mmgr, read_bytes, seek_bytes, tell_bytes,
                                                     size_of_bytes, &f.bytes);
        if (!stream) return false;
        // the definition keeps the stream and reads the glyphs from it when the
        // file is written
        HPDF_FontDef def = HPDF_TTFontDef_Load(doc->mmgr, stream, HPDF_TRUE);
        if (!def || HPDF_Doc_RegisterFontDef(doc, def) != HPDF_OK) return false;
        char subset_tag[7];  // six capitals: the subset's tag before its name
        std::snprintf(subset_tag, sizeof subset_tag, "%s", tag);
        HPDF_TTFontDef_SetTagName(def, subset_tag);
        f.def = def;
        f.widths.assign(0x10000, kUnknownWidth);
        f.glyphs.assign(0x10000, 0);
        return true;
    }

    bool has_glyph(FontId id, char32_t c) {
        Font& f = fonts[id];
        if (!f.def) {
            // Symbola, loaded when first tried; tried once
            if (id != kSymbola || std::exchange(symbola_tried, true)) return false;
            if (!load(kSymbola, fonts::symbola, fonts::symbola_size, "SALVAE")) return false;
        }
        std::uint8_t& known = f.glyphs[c];
        if (known == 0) {
            known = HPDF_TTFontDef_GetGlyphid(f.def, static_cast<HPDF_UINT16>(c)) != 0 ? 1 : 2;
        }
        return known == 1;
    }

    // Per 1000 of the em. Asking marks the glyph as one to embed.
    int advance(FontId id, char32_t c) {
        Font& f = fonts[id];
        std::int16_t& w = f.widths[c];
        if (w == kUnknownWidth) w = HPDF_TTFontDef_GetCharWidth(f.def, static_cast<HPDF_UINT16>(c));
        return w;
    }

    // The font a character is drawn with, and the character drawn.
    std::pair<FontId, char32_t> pick(Face face, char32_t c) {
        if (c > 0xFFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacement;
        if (c < 0x20) c = U' ';
        for (const FontId id : kChains[static_cast<std::size_t>(face)]) {
            if (has_glyph(id, c)) return {id, c};
        }
        return {kDejaVuSans, kReplacement};
    }

    HPDF_Font font_of(FontId id) {
        Font& f = fonts[id];
        if (!f.font) {
            f.font = HPDF_GetFont(doc, f.def->base_font, "UTF-8");
            if (f.font) replace_to_unicode(f.font);
        }
        return f.font;
    }

    void replace_to_unicode(HPDF_Font font) {
        auto* attr = static_cast<HPDF_FontAttr>(font->attr);
        HPDF_Dict cmap = attr->cmap_stream;
        if (!cmap) return;
        for (const char* key : {"Type", "CMapName", "CIDSystemInfo", "WMode"})
            HPDF_Dict_RemoveElement(cmap, key);
        HPDF_MemStream_FreeData(cmap->stream);
        static const std::string kIdentity = identity_to_unicode();
        HPDF_Stream_WriteStr(cmap->stream, kIdentity.c_str());
    }

    // Marks every part of every composite glyph marked, at any depth, as one to
    // embed, reading the face's 'glyf' table through libharu's offsets of it.
    void mark_composite_parts(Font& f) {
        auto* attr = static_cast<HPDF_TTFontDefAttr>(f.def->attr);
        const std::size_t count = attr->num_glyphs;
        HPDF_BYTE* used = attr->glyph_tbl.flgs;
        const HPDF_UINT32* loca = attr->glyph_tbl.offsets;
        const std::size_t unit = attr->header.index_to_loc_format == 0 ? 2 : 1;
        const unsigned char* data = f.bytes.data;
        const auto u16 = [data](std::size_t at) {
            return static_cast<std::uint16_t>((data[at] << 8) | data[at + 1]);
        };
        std::vector<std::size_t> todo;
        for (std::size_t g = 0; g < count; ++g) {
            if (used[g]) todo.push_back(g);
        }
        while (!todo.empty()) {
            const std::size_t g = todo.back();
            todo.pop_back();
            const std::size_t start = attr->glyph_tbl.base_offset + loca[g] * unit;
            const std::size_t end = attr->glyph_tbl.base_offset + loca[g + 1] * unit;
            if (end > f.bytes.size || start + 10 > end) continue;  // empty, or out of the face
            if (static_cast<std::int16_t>(u16(start)) >= 0) continue;  // a simple glyph
            std::size_t at = start + 10;
            std::uint16_t flags = 0;
            do {
                if (at + 4 > end) break;
                flags = u16(at);
                const std::size_t part = u16(at + 2);
                at += 4 + ((flags & 0x0001) ? 4 : 2);                      // its offsets
                at += (flags & 0x0008) ? 2 : (flags & 0x0040) ? 4 : (flags & 0x0080) ? 8 : 0;
                if (part < count && !used[part]) {
                    used[part] = 1;
                    todo.push_back(part);
                }
            } while (flags & 0x0020);  // more parts follow
        }
    }

    void end_text() {
        if (!in_text) return;
        HPDF_Page_EndText(page);
        in_text = false;
    }

    // The page's drawing operators, now that it is drawn, replaced by their
    // compressed form.
    void seal_page() {
        if (!page) return;
        end_text();
        if (failure != HPDF_OK) return;
        auto* attr = static_cast<HPDF_PageAttr>(page->attr);
        HPDF_Stream raw = attr->stream;
        if (HPDF_Stream_Seek(raw, 0, HPDF_SEEK_SET) != HPDF_OK) return;
        packed.clear();
        z_stream z{};
        if (deflateInit(&z, Z_BEST_SPEED) != Z_OK) {
            on_error(HPDF_ZLIB_ERROR, 0, this);
            return;
        }
        std::array<HPDF_BYTE, 16384> in;
        std::array<Bytef, 16384> out;
        int flush = Z_NO_FLUSH;
        int status = Z_OK;
        while (status != Z_STREAM_END) {
            if (z.avail_in == 0 && flush == Z_NO_FLUSH) {
                HPDF_UINT size = in.size();
                const HPDF_STATUS read = HPDF_Stream_Read(raw, in.data(), &size);
                if (read != HPDF_OK && read != HPDF_STREAM_EOF) break;
                if (read == HPDF_STREAM_EOF) flush = Z_FINISH;
                z.next_in = in.data();
                z.avail_in = size;
            }
            z.next_out = out.data();
            z.avail_out = out.size();
            status = deflate(&z, flush);
            if (status == Z_STREAM_ERROR) break;
            packed.append(reinterpret_cast<const char*>(out.data()), out.size() - z.avail_out);
        }
        deflateEnd(&z);
        if (status != Z_STREAM_END) {
            on_error(HPDF_ZLIB_ERROR, 0, this);
            return;
        }
        // Short of memory for it, the page stays as it was, for libharu to
        // compress when it writes the file.
        HPDF_Stream sealed = HPDF_MemStream_New(doc->mmgr, static_cast<HPDF_UINT>(packed.size()));
        if (!sealed) return;
        if (HPDF_Stream_Write(sealed, reinterpret_cast<const HPDF_BYTE*>(packed.data()),
                              static_cast<HPDF_UINT>(packed.size())) != HPDF_OK) {
            HPDF_Stream_Free(sealed);
            return;
        }
        HPDF_Stream_Free(raw);
        attr->stream = sealed;
        attr->contents->stream = sealed;
        HPDF_Page_SetFilter(page, HPDF_STREAM_FILTER_NONE);
        attr->contents->write_fn = write_flate_filter;
    }

    void set_fill(Rgb c) {
        if (fill && fill->r == c.r && fill->g == c.g && fill->b == c.b) return;
        HPDF_Page_SetRGBFill(page, c.r, c.g, c.b);
        fill = c;
    }
};

Document::Document(std::unique_ptr<State> state) : state_(std::move(state)) {}
Document::Document(Document&& other) noexcept = default;
Document& Document::operator=(Document&& other) noexcept = default;
Document::~Document() = default;

std::expected<Document, std::string> Document::create() {
    auto state = std::make_unique<State>();
    state->doc = HPDF_New(&State::on_error, state.get());
    if (!state->doc) return std::unexpected("biblioth\u00E8que PDF indisponible");
    HPDF_SetCompressionMode(state->doc, HPDF_COMP_ALL);
    HPDF_UseUTFEncodings(state->doc);
    const bool loaded =
        state->load(kJakartaRegular, fonts::jakarta_regular, fonts::jakarta_regular_size,
                    "SALVAA") &&
        state->load(kJakartaBold, fonts::jakarta_bold, fonts::jakarta_bold_size, "SALVAB") &&
        state->load(kDejaVuSans, fonts::dejavu_sans, fonts::dejavu_sans_size, "SALVAC") &&
        state->load(kDejaVuMono, fonts::dejavu_sans_mono, fonts::dejavu_sans_mono_size, "SALVAD");
    if (!loaded || state->failure != HPDF_OK) return std::unexpected(state->failure_text());
    return Document(std::move(state));
}

void Document::set_info(std::string_view title, const DateTime& created) {
    State& s = *state_;
    HPDF_SetCurrentEncoder(s.doc, "UTF-8");
    HPDF_SetInfoAttr(s.doc, HPDF_INFO_TITLE, std::string(title).c_str());
    HPDF_SetInfoAttr(s.doc, HPDF_INFO_CREATOR, "Salvane");
    HPDF_Date date{};
    date.year = created.year;
    date.month = created.month;
    date.day = created.day;
    date.hour = created.hour;
    date.minutes = created.minute;
    date.ind = ' ';  // local time, its offset not said
    HPDF_SetInfoDateAttr(s.doc, HPDF_INFO_CREATION_DATE, date);
}

// ---- pages and drawing -------------------------------------------------------------

void Document::add_page(float width, float height) {
    State& s = *state_;
    s.seal_page();
    s.page = HPDF_AddPage(s.doc);
    HPDF_Page_SetWidth(s.page, width);
    HPDF_Page_SetHeight(s.page, height);
    s.page_font = nullptr;
    s.page_size = 0;
    s.fill.reset();
    s.stroke.reset();
}

void Document::fill_rect(float x, float y, float width, float height, Rgb color) {
    State& s = *state_;
    s.end_text();
    s.set_fill(color);
    HPDF_Page_Rectangle(s.page, x, y, width, height);
    HPDF_Page_Fill(s.page);
}

void Document::line(float x0, float y0, float x1, float y1, float width, Rgb color) {
    State& s = *state_;
    s.end_text();
    if (!s.stroke || s.stroke->r != color.r || s.stroke->g != color.g || s.stroke->b != color.b) {
        HPDF_Page_SetRGBStroke(s.page, color.r, color.g, color.b);
        s.stroke = color;
    }
    HPDF_Page_SetLineWidth(s.page, width);
    HPDF_Page_MoveTo(s.page, x0, y0);
    HPDF_Page_LineTo(s.page, x1, y1);
    HPDF_Page_Stroke(s.page);
}

// ---- text --------------------------------------------------------------------------

namespace {

void append_utf8(std::string& out, char32_t c) { out += utf8_of(std::u32string_view(&c, 1)); }

}  // namespace

float Document::width(std::string_view shown, Face face, float size) {
    State& s = *state_;
    long total = 0;
    for (const char32_t c : code_points(shown)) {
        const auto [id, drawn] = s.pick(face, c);
        total += s.advance(id, drawn);
    }
    return static_cast<float>(total) * size / 1000.0f;
}

void Document::text(float x, float y, std::string_view shown, Face face, float size, Rgb color) {
    State& s = *state_;
    if (shown.empty()) return;
    if (!s.in_text) {
        HPDF_Page_BeginText(s.page);
        s.in_text = true;
    }
    s.set_fill(color);
    s.chars = code_points(shown);
    std::string& run = s.run;
    run.clear();
    FontId run_font = kFontCount;
    long run_width = 0;
    const auto flush = [&] {
        if (run.empty()) return;
        const HPDF_Font font = s.font_of(run_font);
        if (font != s.page_font || size != s.page_size) {
            HPDF_Page_SetFontAndSize(s.page, font, size);
            s.page_font = font;
            s.page_size = size;
        }
        HPDF_Page_TextOut(s.page, x, y, run.c_str());
        x += static_cast<float>(run_width) * size / 1000.0f;
        run.clear();
        run_width = 0;
    };
    for (const char32_t c : s.chars) {
        const auto [id, drawn] = s.pick(face, c);
        if (id != run_font) {
            flush();
            run_font = id;
        }
        run_width += s.advance(id, drawn);
        append_utf8(run, drawn);
    }
    flush();
}


std::string Document::fitted(std::string_view shown, Face face, float size, float max_width,
                             bool reads_from_right) {
    if (width(shown, face, size) <= max_width) return std::string(shown);
    State& s = *state_;
    const std::u32string chars = code_points(shown);
    constexpr char32_t kEllipsis = 0x2026;
    const auto [dots_font, dots] = s.pick(face, kEllipsis);
    const long limit = static_cast<long>(max_width * 1000.0f / size) - s.advance(dots_font, dots);
    long used = 0;
    std::size_t kept = 0;
    for (; kept < chars.size(); ++kept) {
        const char32_t c = reads_from_right ? chars[chars.size() - 1 - kept] : chars[kept];
        const auto [id, drawn] = s.pick(face, c);
        const long w = s.advance(id, drawn);
        if (used + w > limit) break;
        used += w;
    }
    std::string out;
    if (reads_from_right) {
        append_utf8(out, kEllipsis);
        for (std::size_t i = chars.size() - kept; i < chars.size(); ++i) append_utf8(out, chars[i]);
    } else {
        for (std::size_t i = 0; i < kept; ++i) append_utf8(out, chars[i]);
        append_utf8(out, kEllipsis);
    }
    return out;
}

// ---- the file ----------------------------------------------------------------------

std::expected<void, std::string> Document::finish(const ByteSink& out) {
    State& s = *state_;
    s.seal_page();
    s.page = nullptr;
    for (Font& f : s.fonts) {
        if (f.font) s.mark_composite_parts(f);
    }
    if (s.failure == HPDF_OK) {
        // libharu saves "to its stream", which is ours: the file goes straight
        // to `out`
        FileOut file{out, {}};
        HPDF_Stream writer = HPDF_CallbackWriter_New(s.doc->mmgr, send_bytes, &file);
        if (writer) {
            if (s.doc->stream) HPDF_Stream_Free(s.doc->stream);
            s.doc->stream = writer;
            HPDF_SaveToStream(s.doc);
        }
        if (s.failure == HPDF_OK && !file.send()) return std::unexpected("écriture interrompue");
    }
    if (s.failure != HPDF_OK) return std::unexpected(s.failure_text());
    return {};
}

std::expected<std::string, std::string> Document::finish() {
    std::string bytes;
    auto written = finish([&bytes](std::string_view part) {
        bytes += part;
        return true;
    });
    if (!written) return std::unexpected(written.error());
    return bytes;
}

}  // namespace salvane::pdf
