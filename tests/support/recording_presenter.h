// A presenter that records dialogues instead of showing them, for tests of
// window code over any backend.
#pragma once

#include <vector>

#include "vcl/dialogs.h"

namespace vcl::testing {

// Records every dialogue and answers it with Answer, while it lives.
class RecordingPresenter final : public TPresenter {
 public:
  RecordingPresenter() : previous_(SetPresenter(this)) {}
  ~RecordingPresenter() override { SetPresenter(previous_); }
  RecordingPresenter(const RecordingPresenter&) = delete;
  RecordingPresenter& operator=(const RecordingPresenter&) = delete;
  TModalResult Present(const TDialogue& dialogue) override {
    Dialogues.push_back(dialogue);
    return Answer;
  }
  std::vector<TDialogue> Dialogues;
  TModalResult Answer = mrOk;

 private:
  TPresenter* previous_;
};

}  // namespace vcl::testing
