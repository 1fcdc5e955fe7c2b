// Unit Main: the workbench's window, TForm1, and its decode action.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "delta/delta_decoder.h"
#include "vcl/vcl.h"

class TForm1 : public vcl::TForm {
 public:  // the controls and handlers, as the designer declares them
  vcl::TComboBox* ComboBox1 = nullptr;
  vcl::TButton* Button1 = nullptr;
  vcl::TLabel* Label1 = nullptr;
  vcl::TLabel* Label2 = nullptr;
  vcl::TLabel* Label3 = nullptr;
  vcl::TMemo* Memo1 = nullptr;
  vcl::TEdit* Edit1 = nullptr;
  void FormShow(vcl::TObject* Sender);
  void Button1Click(vcl::TObject* Sender);

  explicit TForm1(vcl::TComponent* Owner);
};

extern TForm1* Form1;

// The program-wide decoders, one per decoded width. Each decode sets one up,
// uses it once and finalises it, so none carries state between clicks.
extern TDeltaDecoder<std::uint8_t> Decoder8;
extern TDeltaDecoder<std::int16_t> Decoder16;
extern TDeltaDecoder<std::int32_t> Decoder32;

// The input area holds this many bytes; a longer text is decoded from an area
// of its own size.
inline constexpr std::size_t kInputCapacity = 192;
// The input length is 16 bits wide: a text of more pairs is refused.
inline constexpr std::size_t kMaxInputPairs = 65535;

// The number of complete pairs of characters in Text (characters, not bytes:
// an accented letter is one character).
std::size_t PairCount(const vcl::String& Text);

// Converts Text pair by pair into Area[0..PairCount(Text)): each pair, with
// "0x" in front, goes through StrToInt. Raises EConvertError at the first pair
// that is not two hexadecimal digits, and Exception when Area is smaller than
// the number of pairs; never writes past Area. Returns the number of bytes.
std::size_t PairsToBytes(const vcl::String& Text, std::span<std::uint8_t> Area);
