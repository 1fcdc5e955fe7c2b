// A backend's test driver: what a user does to the native windows behind the
// window classes, and what those windows show, for the one behaviour suite
// that runs over every backend (behaviour_test.cpp). Each backend's test
// program links its own (qt_driver.cpp, win32_driver.cpp).
#pragma once

#include <memory>

#include "vcl/vcl.h"

namespace vcl::testing {

// The font a native control holds.
struct TNativeFont {
  int PixelHeight = 0;  // character height, without internal leading
  bool Bold = false;
  bool operator==(const TNativeFont&) const = default;
};

// What a modal message box showed, filled in when the driver answered it.
struct TSeenBox {
  bool Answered = false;
  String Title;
  String Text;
  bool Icon = false;
  int Buttons = 0;
};

class TWindowDriver {
 public:
  virtual ~TWindowDriver() = default;

  // Lets the toolkit handle what is pending (geometry changes, posted events).
  virtual void Settle() = 0;

  // ---- What the user does ----
  virtual void Click(const TControl& button) = 0;
  // Keys typed at the end of the control's text (an edit, a memo, a combo
  // box's edit part); "\n" is the Return key.
  virtual void Type(const TControl& control, const String& text) = 0;
  // Inserts text at the caret at once, as pasting does.
  virtual void Paste(const TControl& control, const String& text) = 0;
  // Empties what the user can edit (an edit, a combo box's edit part).
  virtual void Clear(const TControl& control) = 0;
  // The Tab key, on the control that has the focus.
  virtual void PressTab() = 0;
  virtual void PickItem(const TComboBox& combo, int index) = 0;
  // Drags the frame until the client area has this size.
  virtual void ResizeClient(const TForm& form, int width, int height) = 0;
  virtual void Activate(const TForm& form) = 0;
  // The frame's close button: at once, or once a message loop runs.
  virtual void Close(const TForm& form) = 0;
  virtual void CloseLater(const TForm& form) = 0;
  // Answers the next modal message box of this program with answer, once it
  // is up; the result fills in then.
  virtual std::shared_ptr<const TSeenBox> AnswerNextBox(TModalResult answer) = 0;

  // ---- What the native windows show ----
  // A control's place in its parent's client area; a form's client area.
  virtual TRect Geometry(const TControl& control) const = 0;
  virtual TRect FrameRect(const TForm& form) const = 0;
  virtual TRect DesktopRect() const = 0;
  // Caption or text, with "\n" line breaks.
  virtual String Text(const TControl& control) const = 0;
  virtual bool Shown(const TControl& control) const = 0;
  virtual bool Resizable(const TForm& form) const = 0;
  virtual bool HasFocus(const TControl& control) const = 0;
  virtual int Caret(const TControl& control) const = 0;
  virtual int ItemCount(const TComboBox& combo) const = 0;
  // Height in pixels of the rows of the combo box's drop-down list.
  virtual int ItemHeight(const TComboBox& combo) const = 0;
  virtual TNativeFont Font(const TControl& control) const = 0;
};

TWindowDriver& Driver();

}  // namespace vcl::testing
