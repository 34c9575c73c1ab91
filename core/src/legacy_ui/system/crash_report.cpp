// The message of a fault, the same on every system. It is written by a signal
// handler or an exception filter, after the fault: into a buffer given, with
// no allocation and no library call.
#include "system/crash_report.hpp"

namespace salvane {

namespace {

// Appends to a fixed buffer, dropping what does not fit; always NUL-ended.
class Writer {
public:
    Writer(char* out, std::size_t size) : out_(out), size_(size) {
        if (size_ != 0) out_[0] = '\0';
    }

    Writer& text(const char* s) {
        for (; s != nullptr && *s != '\0'; ++s) put(*s);
        return *this;
    }
    Writer& hex(std::uintptr_t value) {
        char digits[2 * sizeof value];
        std::size_t n = 0;
        do {
            digits[n++] = "0123456789ABCDEF"[value & 0xF];
            value >>= 4;
        } while (value != 0);
        text("0x");
        while (n != 0) put(digits[--n]);
        return *this;
    }
    std::size_t length() const { return length_; }

private:
    void put(char c) {
        if (length_ + 1 >= size_) return;
        out_[length_++] = c;
        out_[length_] = '\0';
    }

    char* out_;
    std::size_t size_;
    std::size_t length_ = 0;
};

}  // namespace

std::size_t crash_message(char* out, std::size_t size, const char* code, std::uintptr_t address,
                          const char* module, std::uintptr_t offset) noexcept {
    Writer w(out, size);
    w.text("Salvane s'est arr\u00EAt\u00E9 de fa\u00E7on inattendue. Les corrections en cours "
           "sont perdues : rouvrez le dossier de paie pour les refaire.\n\n"
           "Pour signaler le probl\u00E8me, indiquez : code ")
        .text(code);
    if (address != 0) {
        w.text(" \u00E0 l'adresse ").hex(address);
        if (module != nullptr) w.text(" (").text(module).text("+").hex(offset).text(")");
    }
    w.text(".");
    return w.length();
}

}  // namespace salvane
