/*
 * Lists the move logs in the data folder, lets one be selected for sharing, and marks one as the
 * replay. The mark lives in the file name on disk, so it survives a restart without any other
 * record. List fills paths and buttons in parallel, and an index into one is valid for the other.
 * paths and exportPath hold names without the mark, while replayPath holds the marked name, which
 * is the one to use for touching that file. The scene builder wires the panel's buttons to these
 * methods.
 */
#include "devtools/movelogs/ExportPannel.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <system_error>

#include "engine/Application.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/gfx/Canvas.h"
#include "engine/gfx/EventSystem.h"
#include "engine/gfx/Layout.h"
#include "engine/gfx/RectTransform.h"
#include "gameflow/flow/GameFlow.h"
#include "platform/share/NativeShare.h"
#include "ui/widgets/Builders.h"
#include "ui/widgets/TButton.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kMark = "_replay";
constexpr float kRow = 200;
const engine::Color kGold{1, 0.86f, 0.35f, 1};

// Removes each occurrence, so "log_7_replay.txt" becomes "log_7.txt". A path without the mark
// comes back unchanged.
std::string WithoutMark(std::string path) {
    for (std::size_t at; (at = path.find(kMark)) != std::string::npos;) path.erase(at, std::char_traits<char>::length(kMark));
    return path;
}

}  // namespace

void ExportPannel::Show() {
    if (engine::GameObject* p = pannel.Get()) p->SetActive(true);
}

void ExportPannel::Hide() {
    if (engine::GameObject* p = pannel.Get()) p->SetActive(false);
}

// A null button or one without an image is skipped, so callers can pass the result of a weak
// pointer unchecked.
void ExportPannel::Colour(TButton* button, engine::Color color) {
    if (!button) return;
    if (auto* image = button->gameObject()->GetComponent<engine::Image>()) image->color = color;
}

void ExportPannel::Rename(const std::string& from, const std::string& to) {
    std::error_code ec;
    // The error-code form does not throw for a file system error; a rename that fails is logged.
    fs::rename(from, to, ec);
    if (ec) engine::LogError("ExportPannel: cannot rename '" + from + "' to '" + to + "': " + ec.message());
}

void ExportPannel::List() {
    Hide();
    // The closing slash counts in the length of filesPath, which the label below relies on to cut
    // the folder off.
    filesPath = engine::Application::PersistentDataPath().string() + "/";
    std::vector<std::string> all;
    std::error_code ec;
    // With the error code, a folder that cannot be read ends the loop and yields an empty list
    // instead of an exception.
    for (fs::directory_iterator it(filesPath, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec)) all.push_back(filesPath + it->path().filename().string());
    // Descending by text, not by number: "log_9.txt" comes before "log_10.txt".
    std::sort(all.begin(), all.end(), std::greater<>());
    paths.clear();
    buttons.clear();
    for (const std::string& p : all)
        if (p.find("log_") != std::string::npos) paths.push_back(p);

    engine::GameObject* list = content.Get();
    engine::GameObject* row = prefab.Get();
    // Without a container or template, paths is filled but buttons stays empty. Select checks
    // against buttons, so it then refuses any index.
    if (!list || !row) return;
    // The template is switched on while it is copied so that the copies are active, and off again
    // after the loop.
    row->SetActive(true);
    for (std::size_t i = 0; i < paths.size(); ++i) {
        engine::GameObject* copy = engine::Instantiate(row, list);
        if (auto* rt = engine::RectTransform::Of(copy)) rt->SetDefaultScale();
        copy->SetName("Log" + std::to_string(i));
        TButton* button = copy->GetComponent<TButton>();
        // Skips the folder and the four characters of "log_", so "log_12.txt" shows as "12.txt".
        // The length check keeps substr from starting past the end, which would throw.
        const std::string cut = paths[i].size() > filesPath.size() + 4 ? paths[i].substr(filesPath.size() + 4) : "";
        if (engine::GameObject* t = copy->Find("Text"))
            if (auto* label = t->GetComponent<engine::Label>()) label->SetText(WithoutMark(cut));
        Colour(button, kPlainColor);
        // The marked name is kept in replayPath before the entry in paths loses its mark; in the
        // other order the name on disk would be lost.
        if (paths[i].find(kMark) != std::string::npos) {
            replayButton = button;
            Colour(button, replayColor);
            replayPath = paths[i];
            paths[i] = WithoutMark(paths[i]);
        }
        // Added even when the copy has no button, or the later indices would no longer match
        // paths.
        buttons.emplace_back(button);
        engine::Weak<ExportPannel> self(this);
        if (button)
            button->OnClick_zero.Add([self, i] {
                if (ExportPannel* p = self.Get()) p->Select(i);
            });
    }
    auto* rt = engine::RectTransform::Of(list);
    // The scroll range follows the number of files: 3 files give 200 * 3 + 50 = 650, and none
    // gives 50.
    rt->sizeDelta = {rt->sizeDelta.x, kRow * static_cast<float>(paths.size()) + 50};
    row->SetActive(false);
}

void ExportPannel::Select(std::size_t index) {
    if (index >= buttons.size()) return;
    // Runs before selected is overwritten, since it restores the colour of the earlier choice: the
    // replay colour if that file is marked, plain otherwise.
    if (TButton* before = selected.Get()) Colour(before, before == replayButton.Get() ? replayColor : kPlainColor);
    selected = buttons[index];
    Colour(selected.Get(), kSelectedColor);
    exportPath = paths[index];
}

int ExportPannel::SelectedIndex() const {
    // The null check on selected matters: with nothing selected, a button that no longer exists
    // would otherwise compare equal to it.
    for (std::size_t i = 0; i < buttons.size(); ++i)
        if (selected.Get() && buttons[i].Get() == selected.Get()) return static_cast<int>(i);
    return -1;
}

// Works as a toggle on the selected file. If it is already the replay it loses its mark; otherwise
// the mark moves to it from the file that had it.
void ExportPannel::SetAsReplay() {
    if (!selected.Get()) {
        engine::LogInfo("ExportPannel: no file selected to mark");
        return;
    }
    if (selected.Get() == replayButton.Get()) {
        Rename(replayPath, WithoutMark(replayPath));
        replayButton = nullptr;
        replayPath.clear();
        return;
    }
    // The old file gets its plain name back first, so that no two files carry the mark.
    if (!replayPath.empty()) {
        Colour(replayButton.Get(), kPlainColor);
        Rename(replayPath, WithoutMark(replayPath));
    }
    Colour(selected.Get(), replayColor);
    replayButton = selected;
    std::string marked = exportPath;
    // "log_7.txt" becomes "log_7_replay.txt". Searching from the end finds the extension even if
    // ".txt" also occurs earlier, and a path without it stays as it is.
    if (const std::size_t at = marked.rfind(".txt"); at != std::string::npos) marked.replace(at, 4, "_replay.txt");
    Rename(exportPath, marked);
    // Kept for later: removing the mark and sharing this file both need its name on disk.
    replayPath = marked;
}

void ExportPannel::Export() {
    if (!selected.Get()) {
        engine::LogInfo("ExportPannel: no file selected to share");
        return;
    }
    // The marked file is on disk under its marked name.
    const std::string onDisk = selected.Get() == replayButton.Get() && !replayPath.empty() ? replayPath : exportPath;
    platform::share::NativeShare request;
    request.SetSubject("subject").SetText("text").SetTitle("title").AddFile(onDisk);
    request.Share();
}

void ExportPannel::DumpState(nlohmann::json& out) const {
    nlohmann::json labels = nlohmann::json::array(), colours = nlohmann::json::array();
    for (const auto& b : buttons) {
        // Missing parts give an empty label and a default colour rather than being skipped, so
        // both arrays keep one item per button.
        const engine::GameObject* go = b.Get() ? b->gameObject() : nullptr;
        const engine::GameObject* t = go ? go->Find("Text") : nullptr;
        const auto* label = t ? t->GetComponent<engine::Label>() : nullptr;
        labels.push_back(label ? label->text() : "");
        const auto* image = go ? go->GetComponent<engine::Image>() : nullptr;
        const engine::Color c = image ? image->color : engine::Color{};
        colours.push_back({c.r, c.g, c.b});
    }
    out["labels"] = labels;
    out["colours"] = colours;
    out["paths"] = paths;
    out["selected"] = SelectedIndex();
    out["replayPath"] = replayPath;
    out["open"] = pannel.Get() && pannel->ActiveSelf();
}

// ---- the scene ----

namespace {

// Escape closes the open browser; with it closed, Escape goes home.
class MoveLogsBack : public engine::ComponentT<MoveLogsBack> {
  public:
    engine::Weak<ExportPannel> browser;
    void Update() override {
        if (!engine::Input::BackKeyDown()) return;
        ExportPannel* p = browser.Get();
        if (p && p->pannel.Get() && p->pannel->ActiveSelf()) {
            // Returning here stops the same key press from also leaving the scene.
            p->Hide();
            return;
        }
        if (GameFlow_Template* flow = GameFlow_Template::Existing()) flow->ChangeScene("Menu", LoadingMode::ASync, nullptr);
    }
};

TButton* TextButton(engine::GameObject* parent, const std::string& name, const std::string& sprite,
                    const std::string& text, engine::Vector2 anchor, engine::Vector2 pos, engine::Vector2 size) {
    engine::GameObject* go = widgets::Node(name, parent, anchor, pos, size);
    TButton* b = widgets::AddSpriteButton(go, sprite);
    widgets::AddLabel(widgets::Stretch("Text", go), text, {.size = 44, .outline = 3});
    return b;
}

void BuildMoveLogsScene() {
    engine::GameObject* root = engine::GameObject::Create("MoveLogsCanvas");
    widgets::AddScreenCanvas(root, 10);
    widgets::AddImage(widgets::Stretch("Background", root), "White", {.color = {0.09f, 0.12f, 0.3f, 1}});
    widgets::AddLabel(widgets::Node("Title", root, {0.5f, 1}, {0, -70}, {1000, 110}), "Developer tools",
                      {.size = 72, .outline = 4}, kGold);
    TButton* open = TextButton(root, "OpenButton", "Button_Blue", "Show the logs", {0.5f, 0.5f}, {0, 0}, {620, 150});

    // The browser: its list in a masked view, its three buttons below.
    engine::GameObject* panel = widgets::Node("Browser", root, {0.5f, 0.5f}, {0, 0}, {1000, 1640});
    widgets::AddImage(panel, "PanelPurple", {.sliced = true, .raycastTarget = true});
    widgets::AddLabel(widgets::Node("Title", panel, {0.5f, 1}, {0, -90}, {900, 110}), "Move logs",
                      {.size = 70, .outline = 4}, kGold);
    engine::GameObject* view = widgets::Node("Scroll", panel, {0.5f, 0.5f}, {0, 40}, {900, 1200});
    widgets::AddImage(view, "White", {.color = {0, 0, 0, 0.2f}, .raycastTarget = true});
    view->AddComponent<engine::RectMask2D>();
    engine::GameObject* content = widgets::Node("Content", view, {0.5f, 1}, {0, 0}, {900, 50});
    auto* crt = engine::RectTransform::Of(content);
    // With the pivot at the top edge, the content grows downwards when List sets its height, and
    // the first row stays at the top.
    crt->pivot = {0.5f, 1};
    auto* column = content->AddComponent<engine::VerticalLayoutGroup>();
    column->spacing = kRow - 180;   // rows of 180 with their gap: 200 each
    column->padding.top = 25;
    // The layout group places the rows but leaves their size alone, so each keeps the template's
    // 860 by 180.
    column->childControlWidth = column->childControlHeight = false;
    column->childForceExpandWidth = column->childForceExpandHeight = false;
    column->childAlignment = engine::TextAnchor::UpperCenter;
    engine::GameObject* none = widgets::Node("Empty", view, {0.5f, 0.5f}, {0, 0}, {800, 200});
    widgets::AddLabel(none, "No move logs yet. Play a match and come back.", {.size = 44, .outline = 2});
    auto* scroll = view->AddComponent<engine::ScrollRect>();
    scroll->content = crt;
    scroll->horizontal = false;
    scroll->movementType = engine::ScrollRect::MovementType::Clamped;

    // The file button's template: a light button with its name.
    engine::GameObject* row = widgets::Node("LogButton", panel, {0.5f, 0.5f}, {0, 0}, {860, 180});
    widgets::AddImage(row, "Button_Grey", {.sliced = true, .raycastTarget = true});
    widgets::AddAnimatedButton(row)->Animate_OnDown = false;
    widgets::AddLabel(widgets::Node("Text", row, {0, 0}, {1, 1}, {0, 0}, {-60, 0}), "",
                      {.size = 46, .outline = 3, .minSize = 28});

    TButton* share = TextButton(panel, "ShareButton", "Button_Green", "Share", {0.5f, 0}, {-310, 120}, {290, 130});
    TButton* replay = TextButton(panel, "ReplayButton", "Button_Orange", "Replay", {0.5f, 0}, {0, 120}, {290, 130});
    TButton* close = TextButton(panel, "CloseButton", "Button_Red", "Close", {0.5f, 0}, {310, 120}, {290, 130});

    auto* browser = panel->AddComponent<ExportPannel>();
    // These three must be set before List, which hides the panel through pannel and needs the
    // other two to make rows. The scene therefore starts with the browser closed.
    browser->pannel = panel;
    browser->content = content;
    browser->prefab = row;
    // The folder is read here, while the scene is built; the open button only shows the result.
    browser->List();
    // Must follow List, because it depends on whether any paths were found.
    none->SetActive(browser->paths.empty());
    // The click handlers hold the browser weakly, so a click after it is destroyed does nothing.
    engine::Weak<ExportPannel> weak(browser);
    open->OnClick_zero.Add([weak] {
        if (ExportPannel* p = weak.Get()) p->Show();
    });
    share->OnClick_zero.Add([weak] {
        if (ExportPannel* p = weak.Get()) p->Export();
    });
    replay->OnClick_zero.Add([weak] {
        if (ExportPannel* p = weak.Get()) p->SetAsReplay();
    });
    close->OnClick_zero.Add([weak] {
        if (ExportPannel* p = weak.Get()) p->Hide();
    });
    root->AddComponent<MoveLogsBack>()->browser = browser;
}

}  // namespace

void RegisterMoveLogsScene() {
    // Only registers the builder; the objects are made when the scene is loaded.
    engine::SceneManager::RegisterScene("MoveLogs", [](engine::Scene&) { BuildMoveLogsScene(); });
}
