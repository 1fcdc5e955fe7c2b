/*
 * Builds the window and turns a line of hexadecimal text into a list of decoded samples. A click
 * on the button measures the text in pairs of characters, converts the pairs to bytes, and hands
 * the bytes to the decoder that the combo box position selects. The samples come back as text, and
 * three lines go to the memo once the decode is over. The decoders are program-wide objects, so a
 * decode has to be finalised before the next one on the same width begins.
 */
#include "Main.h"

#include <algorithm>
#include <array>
#include <vector>

using namespace vcl;

TForm1* Form1 = nullptr;

TDeltaDecoder<std::uint8_t> Decoder8{};
TDeltaDecoder<std::int16_t> Decoder16{};
TDeltaDecoder<std::int32_t> Decoder32{};

namespace {

// The window as the form designer stores it.
const TFormData& Form1Data() {
  static const TFont kWindowFont{.Charset = DEFAULT_CHARSET, .Color = clWindowText, .Height = -11,
                                 .Name = "MS Sans Serif", .Style = {}};
  // Goes with ParentFont = false on Label1 and Label2; the other controls give no font of their
  // own.
  static const TFont kBoldFont{.Charset = DEFAULT_CHARSET, .Color = clWindowText, .Height = -11,
                               .Name = "MS Sans Serif", .Style = {fsBold}};
  // Built on the first call and kept for the rest of the program, so the returned reference stays
  // valid. The order of the combo box items is part of the logic: Button1Click switches on the
  // position, where 1 is "8 bits", 3 is "16 bits" and 7 is "32 bits". Moving an item means
  // changing those cases, as well as ItemIndex and Text here.
  static const TFormData data{
      .Name = "Form1",
      .Left = 542,
      .Top = 261,
      .Width = 696,
      .Height = 446,
      .ClientWidth = 680,
      .ClientHeight = 408,
      .Caption = "Brannock",
      .Color = clBtnFace,
      .Font = kWindowFont,
      .BorderStyle = bsSizeable,
      .Position = poDesigned,
      .PixelsPerInch = 96,
      .TextHeight = 13,
      .OldCreateOrder = false,
      .OnShow = HandlerOf<&TForm1::FormShow>,
      .Controls =
          {
              {.Field = FieldOf<&TForm1::ComboBox1>,
               .Name = "ComboBox1",
               .Left = 480, .Top = 8, .Width = 81, .Height = 21,
               .Anchors = {akTop, akRight},
               .Text = "16 bits",
               .TabOrder = 0,
               .Style = csDropDown,
               .Items = {"0 bit (non géré)", "8 bits", "12 bits (non géré)", "16 bits", "20 bits (non géré)",
                         "24 bits (non géré)", "28 bits (non géré)", "32 bits"},
               .ItemIndex = 3,
               .ItemHeight = 13},
              {.Field = FieldOf<&TForm1::Button1>,
               .Name = "Button1",
               .Left = 576, .Top = 8, .Width = 95, .Height = 46,
               .Anchors = {akTop, akRight},
               .Caption = "Decoder",
               .TabOrder = 1,
               .OnClick = HandlerOf<&TForm1::Button1Click>},
              {.Field = FieldOf<&TForm1::Label1>,
               .Name = "Label1",
               .Left = 10, .Top = 14, .Width = 109, .Height = 13,
               .Anchors = {akLeft, akTop},
               .Caption = "Chaine à décoder :",
               .ParentFont = false,
               .Font = kBoldFont},
              {.Field = FieldOf<&TForm1::Label2>,
               .Name = "Label2",
               .Left = 345, .Top = 14, .Width = 129, .Height = 13,
               .Anchors = {akTop, akRight},
               .Caption = "Type de compression :",
               .ParentFont = false,
               .Font = kBoldFont},
              {.Field = FieldOf<&TForm1::Label3>,
               .Name = "Label3",
               .Left = 11, .Top = 36, .Width = 11, .Height = 13,
               .Anchors = {akLeft, akTop},
               .Caption = "0x"},
              {.Field = FieldOf<&TForm1::Memo1>,
               .Name = "Memo1",
               .Left = 8, .Top = 60, .Width = 665, .Height = 341,
               .Anchors = {akLeft, akTop, akRight, akBottom},
               .TabOrder = 2,
               .ScrollBars = ssBoth,
               .WordWrap = true},
              {.Field = FieldOf<&TForm1::Edit1>,
               .Name = "Edit1",
               .Left = 28, .Top = 33, .Width = 533, .Height = 21,
               .Anchors = {akLeft, akTop, akRight},
               .TabOrder = 3,
               .MaxLength = 0},
          },
  };
  return data;
}

// Length in bytes of the character that starts at text[pos]: a whole UTF-8
// sequence, or one byte where the text is not valid UTF-8.
std::size_t CharLength(const String& text, std::size_t pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  // The lead byte proposes a length: 0x41 gives 1 and 0xC3, which starts an "é", gives 2. A stray
  // continuation byte such as 0xA9 falls through to 1.
  std::size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead < 0xE0 ? 2 : lead >= 0xE0 && lead < 0xF0 ? 3
                                                                      : lead >= 0xF0 && lead < 0xF5 ? 4
                                                                                                    : 1;
  // A sequence cut off by the end of the text counts as one byte; this test also keeps the loop
  // below from reading past the end.
  if (pos + length > text.size()) return 1;
  for (std::size_t i = 1; i < length; ++i)
    if ((static_cast<unsigned char>(text[pos + i]) & 0xC0) != 0x80) return 1;
  return length;
}

// One decode on the decoder of the chosen width: set up, decode into Area,
// print each sample followed by ", ", finalise.
template <typename Sample, std::size_t N>
void DecodeOnce(TDeltaDecoder<Sample>& decoder, std::uint8_t width, std::array<Sample, N>& area,
                std::uint16_t& count, std::uint8_t* input, std::uint16_t length, String& result) {
  decoder.Initialization(width);
  // count goes in as the capacity of area and is read afterwards as the number of samples to
  // print, so it must be set before UnZip and must not exceed N when the loop starts. UnZip gets
  // the address of the local copy of length, so the caller's value stays as it was.
  count = static_cast<std::uint16_t>(N);
  decoder.UnZip(area.data(), &count, input, &length);
  for (std::uint16_t i = 0; i < count; ++i) result += IntToStr(area[i]) + ", ";
  decoder.Finalization();
}

}  // namespace

// The base is constructed before this object's own members, so its argument has to come from a
// function that uses none of them.
TForm1::TForm1(TComponent* Owner) : TForm(Owner, Form1Data()) {}

std::size_t PairCount(const String& Text) {
  std::size_t characters = 0;
  for (std::size_t pos = 0; pos < Text.size(); pos += CharLength(Text, pos)) ++characters;
  // The division drops an odd last character: "1A2B3" has 5 characters and makes 2 pairs. Empty
  // text gives 0.
  return characters / 2;
}

std::size_t PairsToBytes(const String& Text, std::span<std::uint8_t> Area) {
  const std::size_t pairs = PairCount(Text);
  // Checked before the first write, so a refusal leaves Area untouched.
  if (pairs > Area.size())
    throw Exception("Le texte compte " + IntToStr(static_cast<std::int64_t>(pairs)) +
                    " paires, la zone d'entrée " + IntToStr(static_cast<std::int64_t>(Area.size())) + " octets");
  std::size_t pos = 0;
  // PairCount walked the same text with the same CharLength, so two whole characters remain at pos
  // on each pass. "1A2B3" stores 26 and 43 and never looks at the "3".
  for (std::size_t i = 0; i < pairs; ++i) {
    const std::size_t first = CharLength(Text, pos);
    const std::size_t second = CharLength(Text, pos + first);
    // The slice is measured in bytes but ends on a character boundary, so an accented letter
    // reaches StrToInt whole. Two hexadecimal digits give at most 255, which fits the cast.
    Area[i] = static_cast<std::uint8_t>(StrToInt("0x" + Text.substr(pos, first + second)));
    pos += first + second;
  }
  return pairs;
}

// Form1Data binds OnShow to this handler, so it has to exist even with nothing to do.
void TForm1::FormShow(TObject* /*Sender*/) {}

void TForm1::Button1Click(TObject* /*Sender*/) {
  const String text = Edit1->Text();
  const std::size_t pairs = PairCount(text);
  // Must come before the cast to 16 bits below, where 65536 pairs would wrap to a length of 0.
  if (pairs > kMaxInputPairs)
    throw Exception("Texte trop long : " + IntToStr(static_cast<std::int64_t>(pairs)) + " paires, au plus " +
                    IntToStr(static_cast<std::int64_t>(kMaxInputPairs)) + " peuvent être décodées");

  // The input area; a text of more pairs than it holds gets one of its size.
  std::vector<std::uint8_t> input(std::max(kInputCapacity, pairs));
  const auto inputLength = static_cast<std::uint16_t>(PairsToBytes(text, input));

  std::uint16_t sampleCount = 0;  // shown as 0 when no width is decoded
  String result = " ";
  // Each case fixes the sample type, the decoder and the most samples one click can hold: 192, 120
  // or 30.
  switch (ComboBox1->ItemIndex()) {
    case 1: {
      std::array<std::uint8_t, 192> samples{};
      DecodeOnce(Decoder8, 8, samples, sampleCount, input.data(), inputLength, result);
      break;
    }
    case 3: {
      std::array<std::int16_t, 120> samples{};
      DecodeOnce(Decoder16, 16, samples, sampleCount, input.data(), inputLength, result);
      break;
    }
    case 7: {
      std::array<std::int32_t, 30> samples{};
      DecodeOnce(Decoder32, 32, samples, sampleCount, input.data(), inputLength, result);
      break;
    }
    default:  // the widths marked "(non géré)", or no item selected
      break;
  }

  // Reached only when conversion and decoding did not throw, so a rejected text adds nothing to
  // the memo. The text is shown as typed, including an odd last character that was not decoded.
  // Samples 5 and 7 would print as "5, 7, " with the trailing separator kept.
  Memo1->Lines->Add("0x" + Edit1->Text());
  Memo1->Lines->Add("   => " + result);
  Memo1->Lines->Add("   " + IntToStr(sampleCount) + " mesure(s)");
}
