// The windowing library's start-up failures, in French.
#include "system/startup_message.hpp"

#include <GLFW/glfw3.h>

namespace salvane {

namespace {

// The cause of a failure in French, from the library's code and, where the
// code alone says too little, the known texts of its X11 and Wayland layers.
std::string cause_fr(int code, std::string_view description) {
    // The check matches on a substring, since the library's description may carry more text around
    // the known phrase.
    const auto says = [description](std::string_view part) {
        return description.find(part) != std::string_view::npos;
    };
    switch (code) {
        // A platform error is narrowed by its text. The phrases are tried in order, and when none
        // of them matches, the general refusal is used.
        case GLFW_PLATFORM_ERROR:
            if (says("DISPLAY environment variable is missing")) {
                return "aucun affichage graphique n'est indiqu\u00E9 \u00E0 Salvane (la variable "
                       "DISPLAY est absente) : lancez-le depuis une session de bureau";
            }
            if (says("Failed to open display")) {
                return "l'affichage graphique indiqu\u00E9 ne r\u00E9pond pas ou refuse la "
                       "connexion";
            }
            if (says("Failed to connect to display")) {
                return "le serveur d'affichage Wayland ne r\u00E9pond pas";
            }
            return "le syst\u00E8me d'affichage a refus\u00E9 la demande";
        case GLFW_API_UNAVAILABLE:
            return "OpenGL n'est pas disponible sur ce syst\u00E8me";
        case GLFW_VERSION_UNAVAILABLE:
            return "la version d'OpenGL n\u00E9cessaire n'est pas disponible sur ce syst\u00E8me";
        case GLFW_FORMAT_UNAVAILABLE:
            return "l'affichage ne propose pas le format de pixels n\u00E9cessaire";
        case GLFW_OUT_OF_MEMORY:
            return "la m\u00E9moire est insuffisante";
        // This branch covers every other code, including 0 when the library gave only a
        // description.
        default:
            return "erreur interne de la biblioth\u00E8que de fen\u00EAtres";
    }
}

}  // namespace

std::string startup_failure_text(std::string text, int code, std::string_view description) {
    // A code of 0 with no description means no failure was recorded, so the message is returned as
    // it came.
    if (code == 0 && description.empty()) return text;
    // For example, GLFW_OUT_OF_MEMORY adds a blank line, then "Cause : la mémoire est
    // insuffisante.".
    text += "\n\nCause : " + cause_fr(code, description) + ".";
    // The library's English text is added on a last line only when it gave one, for a report.
    if (!description.empty()) {
        text += "\n\n(Pour un rapport : ";
        text += description;
        text += ")";
    }
    return text;
}

}  // namespace salvane
