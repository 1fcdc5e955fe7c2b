// Text, colours and fonts of the Windows API backend.
#include "native_window.h"

namespace vcl::win32 {

String ToCrLf(const String& text) {
  String out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

String FromCrLf(const String& text) {
  String out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
  return out;
}

COLORREF ToColorRef(TColor c) {
  if (c & clSystemColor) return GetSysColor(static_cast<int>(c & 0xFF));
  return static_cast<COLORREF>(c & 0xFFFFFF);  // both are 0x00BBGGRR
}

HFONT MakeFont(const TFont& f) {
  // A negative height is the character height in pixels, a positive one the
  // cell height: the meaning CreateFontW gives the sign, at 96 pixels per inch.
  return CreateFontW(f.Height, 0, 0, 0, f.Style.Contains(fsBold) ? FW_BOLD : FW_NORMAL,
                     f.Style.Contains(fsItalic), f.Style.Contains(fsUnderline), f.Style.Contains(fsStrikeOut),
                     static_cast<BYTE>(f.Charset), OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                     DEFAULT_PITCH | FF_DONTCARE, Wide(f.Name).c_str());
}

}  // namespace vcl::win32
