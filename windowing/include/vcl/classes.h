// Components, events and string lists.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "vcl/sysutils.h"

namespace vcl {

class TObject {
 public:
  TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  virtual ~TObject() = default;
};

// An event handler bound to its object, taking the object that fired it.
using TNotifyEvent = std::function<void(TObject* Sender)>;

// A component owns the components created with it as owner and destroys them
// with itself (newest first).
class TComponent : public TObject {
 public:
  explicit TComponent(TComponent* Owner);
  ~TComponent() override;

  TComponent* Owner() const { return owner_; }
  String Name;

  int ComponentCount() const { return static_cast<int>(owned_.size()); }
  TComponent* Components(int index) const { return owned_.at(static_cast<std::size_t>(index)); }
  TComponent* FindComponent(const String& name) const;

 protected:
  // Destroys the owned components, newest first.
  void DestroyComponents();
  // Gives up the owned components without destroying them (process exit).
  void AbandonComponents();

 private:
  TComponent* owner_;
  std::vector<TComponent*> owned_;
};

// An ordered list of lines.
class TStrings : public TObject {
 public:
  virtual int Count() const = 0;
  virtual String Get(int index) const = 0;
  virtual void Insert(int index, const String& s) = 0;
  virtual void Delete(int index) = 0;
  virtual void Clear() = 0;

  String operator[](int index) const { return Get(index); }
  int Add(const String& s);
  int IndexOf(const String& s) const;
  // Every line followed by "\n"; setting splits at "\n" (a last empty piece
  // after a final "\n" is not a line).
  virtual String Text() const;
  virtual void SetText(const String& text);
  void Assign(const std::vector<String>& lines);

 protected:
  // Raises Exception "Index de liste hors limites (index)" unless 0 <= index < limit.
  static void CheckIndex(int index, int limit);
};

// TStrings kept in memory.
class TStringList : public TStrings {
 public:
  TStringList() = default;
  TStringList(std::initializer_list<String> lines) : lines_(lines) {}
  int Count() const override { return static_cast<int>(lines_.size()); }
  String Get(int index) const override;
  void Insert(int index, const String& s) override;
  void Delete(int index) override;
  void Clear() override { lines_.clear(); }
  const std::vector<String>& Lines() const { return lines_; }

 private:
  std::vector<String> lines_;
};

// Splits text into lines as TStrings::SetText does.
std::vector<String> SplitLines(const String& text);

}  // namespace vcl
