// salvane-cli dbf FILE: the header of one dBASE table as a JSON object, then
// one JSON array of [name, value] pairs per live record, one per line.
// A failure prints the lines so far, then the reader's text on stderr.
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "commands.hpp"
#include "dbf.hpp"

namespace salvane::cli {

namespace {

using Json = nlohmann::ordered_json;

void print_line(const Json& line) {
    const std::string text = line.dump(-1, ' ', false, Json::error_handler_t::replace);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
}

Json value_json(const DbfValue& value) {
    switch (value.index()) {
        case 0: return Json{{"Text", std::get<DbfText>(value).text}};
        case 1: return Json{{"Number", format_number(std::get<double>(value))}};
        case 2: return Json{{"Logical", std::get<bool>(value)}};
        case 3: return Json{{"Date", std::get<DbfDate>(value).text}};
        default: return nullptr;
    }
}

}  // namespace

int cmd_dbf(Args args) {
    if (args.size() != 1) {
        std::fputs("usage: salvane-cli dbf FILE\n", stderr);
        return 2;
    }
    auto reader = DbfReader::open(std::string(args[0]));
    if (!reader) {
        std::fprintf(stderr, "%s\n", reader.error().c_str());
        return 1;
    }
    Json fields = Json::array();
    for (const DbfField& f : reader->fields()) {
        fields.push_back(Json{{"name", f.name},
                              {"type", std::string(1, f.field_type)},
                              {"length", f.length},
                              {"decimals", f.decimals}});
    }
    print_line(Json{{"version", reader->version()},
                    {"record_count", reader->record_count()},
                    {"header_length", reader->header_length()},
                    {"record_length", reader->record_length()},
                    {"fields", std::move(fields)}});
    for (;;) {
        auto record = reader->read_record();
        if (!record) {
            std::fflush(stdout);
            std::fprintf(stderr, "%s\n", record.error().c_str());
            return 1;
        }
        if (!*record) break;
        Json line = Json::array();
        for (const auto& [name, value] : **record) line.push_back(Json::array({name, value_json(value)}));
        print_line(line);
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace salvane::cli
