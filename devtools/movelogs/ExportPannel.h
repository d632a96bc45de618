#pragma once
// The move-log browser of a development build (scene "MoveLogs"): the match logs of the
// persistent-data folder ("log_<date>_<time>.txt"), newest first; a tap selects one, "Replay"
// marks it as the one the match log replays (the file's name gets "_replay"; at most one is
// marked, and marking the marked one takes the mark away) and "Share" sends it through the share
// sheet. The list is read once, when the browser is built.
//
//   ExportPannel* p = ...;          // fields set by the scene
//   p->List();                      // read the folder, one button per log file
//   p->Select(1); p->SetAsReplay(); p->Export();

#include <cstddef>
#include <string>
#include <vector>

#include "engine/Object.h"
#include "engine/gfx/Color.h"

class TButton;

class ExportPannel : public engine::ComponentT<ExportPannel> {
  public:
    engine::Weak<engine::GameObject> pannel, content, prefab;
    std::vector<std::string> paths;                 // every file under its name without the mark
    std::vector<engine::Weak<TButton>> buttons;     // parallel to paths
    engine::Weak<TButton> selected;
    std::string exportPath;
    std::string filesPath;                          // the persistent-data folder and "/"
    engine::Weak<TButton> replayButton;
    std::string replayPath;                         // the marked file's name on disk; "" when none
    engine::Color replayColor{1, 0.9254902f, 0.31764707f, 1};

    static constexpr engine::Color kSelectedColor{1, 0.5f, 0.5f, 1};
    static constexpr engine::Color kPlainColor{1, 1, 1, 1};

    void Show();
    void Hide();
    // Shares the selected file as it is on disk; nothing without a selection.
    void Export();
    void SetAsReplay();
    void Select(std::size_t index);
    // Reads the folder and makes the buttons (the browser starts hidden).
    void List();

    int SelectedIndex() const;
    void DumpState(nlohmann::json& out) const override;

  private:
    static void Colour(TButton* button, engine::Color color);
    static void Rename(const std::string& from, const std::string& to);
};

// Registers the scene "MoveLogs" (call only in a development build).
void RegisterMoveLogsScene();
