// The interface's colours: an RGBA value stored with premultiplied alpha, the
// palette every screen draws with, and `tinted`, which sets a colour's opacity.
// Drawing converts back to the straight alpha the renderer blends with.
#pragma once

#include <cstdint>

namespace salvane {

struct Color {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 255;  // red, green and blue are already multiplied by a / 255
    constexpr bool operator==(const Color&) const = default;
};

constexpr Color rgb(std::uint32_t hex) {
    return Color{static_cast<std::uint8_t>(hex >> 16), static_cast<std::uint8_t>(hex >> 8),
                 static_cast<std::uint8_t>(hex), 255};
}

inline constexpr Color INK = rgb(0x0F172A);
inline constexpr Color INK_SOFT = rgb(0x334155);
inline constexpr Color MUTED = rgb(0x64748B);
inline constexpr Color LINE = rgb(0xE2E8F0);
inline constexpr Color SUBTLE = rgb(0xF1F5F9);
inline constexpr Color CANVAS = rgb(0xF8FAFC);
inline constexpr Color SURFACE = rgb(0xFFFFFF);
inline constexpr Color ACCENT = rgb(0x1D4ED8);
inline constexpr Color ACCENT_STRONG = rgb(0x1E40AF);
inline constexpr Color ACCENT_TINT = rgb(0xEFF6FF);
inline constexpr Color DANGER = rgb(0xDC2626);
inline constexpr Color DANGER_TINT = rgb(0xFEF2F2);
inline constexpr Color WARN = rgb(0xB45309);
inline constexpr Color WARN_TINT = rgb(0xFFFBEB);
inline constexpr Color SUCCESS = rgb(0x047857);
inline constexpr Color SUCCESS_STRONG = rgb(0x065F46);
inline constexpr Color SUCCESS_DEEP = rgb(0x064E3B);
inline constexpr Color SUCCESS_TINT = rgb(0xECFDF5);
inline constexpr Color SUCCESS_LINE = rgb(0x6ECB9E);

// The fill behind selected text: the accent at 168/255 over a white field,
// made opaque. It stands out from the field at 3.2:1 and keeps INK text on it
// at 5.4:1 (the contrasts asked of a visible selection); the light accent
// tint it replaces stood at 1.1:1.
inline constexpr Color SELECTION = rgb(0x6A8AE5);

// The colour at opacity a / 255: 0 is fully transparent, 255 the colour itself.
// Otherwise each channel is scaled by a / 255, rounded to the nearest integer.
constexpr Color tinted(Color c, std::uint8_t a) {
    if (a == 0) return Color{0, 0, 0, 0};
    if (a == 255) return Color{c.r, c.g, c.b, 255};
    auto scale = [a](std::uint8_t v) {
        return static_cast<std::uint8_t>((static_cast<unsigned>(v) * a + 127) / 255);
    };
    return Color{scale(c.r), scale(c.g), scale(c.b), a};
}

// Straight-alpha 0xAABBGGRR value as the renderer blends it.
constexpr std::uint32_t straight(Color c) {
    if (c.a == 0) return 0;
    auto un = [&c](std::uint8_t v) {
        unsigned s = (static_cast<unsigned>(v) * 255 + c.a / 2) / c.a;
        return s > 255 ? 255u : s;
    };
    return (static_cast<std::uint32_t>(c.a) << 24) | (un(c.b) << 16) | (un(c.g) << 8) | un(c.r);
}

}  // namespace salvane
