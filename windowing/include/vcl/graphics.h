// Colours, fonts and rectangles.
#pragma once

#include <cstdint>

#include "vcl/set.h"
#include "vcl/sysutils.h"

namespace vcl {

// A place and size in pixels: a control's bounds in its parent's client area,
// a frame or client area on the screen.
struct TRect {
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
  bool operator==(const TRect&) const = default;
};

// 0x00BBGGRR for plain colours; system colours have the top bit set and name
// a role that the toolkit resolves (the user's theme decides the shade).
using TColor = std::uint32_t;
inline constexpr TColor clSystemColor = 0x80000000u;
inline constexpr TColor clWindowText = clSystemColor | 8;
inline constexpr TColor clWindow = clSystemColor | 5;
inline constexpr TColor clBtnFace = clSystemColor | 15;
inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;

enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = Set<TFontStyle>;

// A character set is a byte, with the values Windows gives them. windows.h
// defines these names as macros of the same values, so a unit may include it
// before or after this header: either way the names mean the same byte.
using TFontCharset = std::uint8_t;
#ifndef ANSI_CHARSET
inline constexpr TFontCharset ANSI_CHARSET = 0;
#endif
#ifndef DEFAULT_CHARSET
inline constexpr TFontCharset DEFAULT_CHARSET = 1;
#endif

// Height < 0: character height in pixels (without internal leading), as form
// files store it; Height > 0: cell height in pixels.
struct TFont {
  TFontCharset Charset = DEFAULT_CHARSET;
  TColor Color = clWindowText;
  int Height = -11;
  String Name = "MS Sans Serif";
  TFontStyles Style{};
  bool operator==(const TFont&) const = default;
};

}  // namespace vcl
