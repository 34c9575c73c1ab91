// The renderers tried on Linux: OpenGL 3.0, then any OpenGL.
#include "system/renderer.hpp"

namespace salvane {

std::span<const OpenRenderer> renderers() {
    static constexpr OpenRenderer kOrder[] = {open_opengl3, open_opengl2};
    return kOrder;
}

}  // namespace salvane
