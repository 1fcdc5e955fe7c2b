// The windowing layer's own texts, in French as every window shows them:
// the messages of the exceptions it raises and the titles of its dialogues.
// The portable part and the backends take them from here alone.
#pragma once

#include <string_view>

#include "vcl/sysutils.h"

namespace vcl::messages {

inline String ListIndexOutOfBounds(int index) { return "Index de liste hors limites (" + IntToStr(index) + ")"; }
inline String NotAnInteger(std::string_view text) {
  return "'" + String(text) + "' n'est pas une valeur entière correcte";
}
inline String NoParentWindow(const String& controlName) {
  return "Le contrôle '" + controlName + "' n'a pas de fenêtre parente";
}

inline constexpr const char* kNoToolkitLinked = "Aucune interface graphique n'est liée au programme";
inline constexpr const char* kNotInitialized = "Application->Initialize n'a pas été appelé";
inline constexpr const char* kCannotCreateWindow = "Impossible de créer la fenêtre";
inline constexpr const char* kCannotRegisterWindowClass = "Impossible d'enregistrer la classe de fenêtre";

// Titles of the dialogue types that have one of their own.
inline constexpr const char* kWarningTitle = "Avertissement";
inline constexpr const char* kErrorTitle = "Erreur";
inline constexpr const char* kInformationTitle = "Information";
inline constexpr const char* kConfirmationTitle = "Confirmation";

}  // namespace vcl::messages
