/*
 * Keeps the ownership tree of components and the basic string lists. A component enters its
 * owner's list when built and leaves it when destroyed, so deleting an owner deletes what it still
 * owns. The shared list operations are built on Count, Get, Insert and Clear, so a subclass that
 * overrides Insert also sees the lines that come in through Add, SetText and Assign.
 */
#include "vcl/classes.h"

#include <algorithm>
#include <stdexcept>

#include "messages.h"

namespace vcl {

TComponent::TComponent(TComponent* Owner) : owner_(Owner) {
  if (owner_ != nullptr) owner_->owned_.push_back(this);
}

TComponent::~TComponent() {
  DestroyComponents();
  if (owner_ != nullptr) std::erase(owner_->owned_, this);
}

void TComponent::DestroyComponents() {
  while (!owned_.empty()) delete owned_.back();  // each removes itself
}

void TComponent::AbandonComponents() {
  static auto* abandoned = new std::vector<TComponent*>;  // keeps them reachable
  abandoned->insert(abandoned->end(), owned_.begin(), owned_.end());
  // Without an owner, a component destroyed later does not reach into a list that is gone.
  for (TComponent* c : owned_) c->owner_ = nullptr;
  owned_.clear();
}

TComponent* TComponent::FindComponent(const String& name) const {
  for (TComponent* c : owned_)
    if (c->Name == name) return c;
  return nullptr;
}

int TStrings::Add(const String& s) {
  const int index = Count();
  Insert(index, s);
  return index;
}

int TStrings::IndexOf(const String& s) const {
  for (int i = 0, n = Count(); i < n; ++i)
    if (Get(i) == s) return i;
  return -1;
}

String TStrings::Text() const {
  String text;
  for (int i = 0, n = Count(); i < n; ++i) text += Get(i) + "\n";
  return text;
}

void TStrings::SetText(const String& text) { Assign(SplitLines(text)); }

void TStrings::Assign(const std::vector<String>& lines) {
  Clear();
  for (const String& line : lines) Add(line);
}

void TStrings::CheckIndex(int index, int limit) {
  if (index < 0 || index >= limit) throw Exception(messages::ListIndexOutOfBounds(index));
}

String TStringList::Get(int index) const {
  CheckIndex(index, Count());
  return lines_[static_cast<std::size_t>(index)];
}

void TStringList::Insert(int index, const String& s) {
  // One more than Count, since inserting at the end is allowed: with 3 lines, 0 to 3 pass.
  CheckIndex(index, Count() + 1);
  lines_.insert(lines_.begin() + index, s);
}

void TStringList::Delete(int index) {
  CheckIndex(index, Count());
  lines_.erase(lines_.begin() + index);
}

// A line break ends a line, so a final one adds no empty line: "a\n\nb\n" gives "a", "" and "b",
// and empty text gives no lines.
std::vector<String> SplitLines(const String& text) {
  std::vector<String> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == String::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace vcl
