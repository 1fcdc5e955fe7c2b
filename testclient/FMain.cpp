#include "FMain.h"

#include <algorithm>
#include <array>
#include <limits>

using namespace vcl;

TFMain* FMain = nullptr;

HMODULE LibraryHandle = nullptr;
MorvelaInitializationFn InitializationEntry = nullptr;
MorvelaUnZipFn UnZipEntry = nullptr;
MorvelaFinalizationFn FinalizationEntry = nullptr;

namespace {

// The window as the form designer stores it.
const TFormData& FMainData() {
  static const TFont kWindowFont{.Charset = DEFAULT_CHARSET, .Color = clWindowText, .Height = -11,
                                 .Name = "MS Sans Serif", .Style = {}};
  static const TFormData data{
      .Name = "FMain",
      .Left = 198,
      .Top = 124,
      .ClientWidth = 404,
      .ClientHeight = 107,
      .Caption = "FMain",
      .Color = clBtnFace,
      .Font = kWindowFont,
      .BorderStyle = bsDialog,
      .Position = poDesktopCenter,
      .PixelsPerInch = 96,
      .TextHeight = 13,
      .OldCreateOrder = false,
      .OnCreate = HandlerOf<&TFMain::FormCreate>,
      .OnClose = HandlerOf<&TFMain::FormClose>,
      .Controls =
          {
              {.Field = FieldOf<&TFMain::eInput>,
               .Name = "eInput",
               .Left = 8, .Top = 8, .Width = 385, .Height = 21,
               .TabOrder = 0},
              {.Field = FieldOf<&TFMain::BPUnZip>,
               .Name = "BPUnZip",
               .Left = 8, .Top = 38, .Width = 75, .Height = 25,
               .Caption = "BPUnZip",
               .TabOrder = 1,
               .OnClick = HandlerOf<&TFMain::BPUnZipClick>},
              {.Field = FieldOf<&TFMain::eOutput>,
               .Name = "eOutput",
               .Left = 8, .Top = 72, .Width = 385, .Height = 21,
               .TabOrder = 2},
          },
  };
  return data;
}

// The address of the export Name, as a function of type Entry; null when the
// library has no export of that name.
template <typename Entry>
Entry Resolve(HMODULE library, const char* name) {
  return reinterpret_cast<Entry>(GetProcAddress(library, name));
}

}  // namespace

TFMain::TFMain(TComponent* Owner) : TForm(Owner, FMainData()) {}

TInputBytes TextToInputBytes(std::string_view Text, std::span<std::uint8_t> Area) {
  // The input length is a 16-bit counter.
  Area = Area.first(std::min<std::size_t>(Area.size(), std::numeric_limits<std::uint16_t>::max()));
  TInputBytes result;
  result.Length = static_cast<std::uint16_t>(HexToBin(Text, Area));
  if (result.Length == Area.size()) {
    // Full: would the next two characters have made one more byte?
    std::uint8_t next = 0;
    const std::size_t rest = 2 * Area.size();
    result.Cut = Text.size() >= rest + 2 && HexToBin(Text.substr(rest, 2), std::span(&next, 1)) == 1;
  }
  return result;
}

void TFMain::FormCreate(TObject* /*Sender*/) {
  // Found beside the program first, then through the system's library
  // search; a failure shows at the first decode.
  LibraryHandle = LoadLibraryA(kLibraryFileName);
  if (LibraryHandle != nullptr) {
    InitializationEntry = Resolve<MorvelaInitializationFn>(LibraryHandle, "bFMorvelaInitialization");
    UnZipEntry = Resolve<MorvelaUnZipFn>(LibraryHandle, "bFMorvelaUnZip");
    FinalizationEntry = Resolve<MorvelaFinalizationFn>(LibraryHandle, "bFMorvelaFinalization");
  }
}

void TFMain::BPUnZipClick(TObject* /*Sender*/) {
  // The finalisation export is never called, but a library without it is
  // not the one this program was written for.
  if (InitializationEntry == nullptr || UnZipEntry == nullptr || FinalizationEntry == nullptr) {
    MessageDlg(kNotLoadedText, mtError, TMsgDlgButtons{mbOK}, 0);
    return;
  }
  const String text = eInput->Text();
  if (text.empty()) {  // exactly empty: blanks are decoded (to nothing)
    MessageDlg(kNoDataText, mtWarning, TMsgDlgButtons{mbOK}, 0);
    return;
  }

  // Every click decodes its frame from the start of a stream.
  InitializationEntry(8);

  std::array<std::uint8_t, kInputCapacity> input{};
  const TInputBytes converted = TextToInputBytes(text, input);
  std::uint16_t inputLength = converted.Length;

  std::array<std::uint8_t, kSampleAreaSize> samples{};
  std::uint16_t sampleCount = kWantedSamples;
  UnZipEntry(samples.data(), &sampleCount, input.data(), &inputLength);

  // Neither result is examined: the samples written are shown whatever the
  // outcome. A count beyond what was asked for is not believed.
  const std::size_t written = std::min<std::size_t>(sampleCount, kWantedSamples);
  std::array<char, 2 * kWantedSamples> digits{};
  const int length = BinToHex(std::span<const std::uint8_t>(samples.data(), written), digits);
  eOutput->SetText(String(digits.data(), static_cast<std::size_t>(length)));

  if (converted.Cut) MessageDlg(kCutText, mtWarning, TMsgDlgButtons{mbOK}, 0);
}

void TFMain::FormClose(TObject* /*Sender*/, TCloseAction& /*Action*/) {
  // The library needs no finalisation before it goes. The handle and entries
  // stay as they are: closing the main form ends the program.
  if (LibraryHandle != nullptr) FreeLibrary(LibraryHandle);
}
