/*
 * Runs keyboard entry for a one-line text field and the opening, choosing and closing of a
 * drop-down list, then builds both from the shared widget builders. The fields share one static
 * weak pointer to whichever is being edited, and taking focus first commits the previous holder.
 * Both widgets poll input in Update and return at once when not focused or open. They also share
 * the engine's text-focus flag, which each sets again every frame while it needs it, because the
 * other may have cleared it.
 */
#include "ui/widgets/InputField.h"

#include <algorithm>
#include <cmath>

#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/Time.h"
#include "engine/gfx/Canvas.h"
#include "engine/gfx/RectTransform.h"
#include "ui/widgets/Builders.h"
#include "ui/widgets/TButton.h"

namespace {

// Used both for the insets of the text and for the caret position in Refresh, which must agree.
constexpr float kPadding = 24;

// Takes the screen position as a point at z 0 and compares it in the object's own space, so scale
// and position are accounted for. A null object contains nothing.
bool Inside(engine::GameObject* go, engine::Vector2 screen) {
    auto* rt = go ? engine::RectTransform::Of(go) : nullptr;
    if (!rt) return false;
    const engine::Vector3 local = rt->InverseTransformPoint({screen.x, screen.y, 0});
    return rt->rect().Contains({local.x, local.y});
}

// The byte length of the UTF-8 sequence that starts with `lead` (1 for a stray byte).
std::size_t SequenceLength(unsigned char lead) {
    if (lead >= 0xF0 && lead < 0xF8) return 4;
    // F0 to F7 are already handled, so E0 to EF lead three bytes and F8 to FF count as stray.
    if (lead >= 0xE0) return lead < 0xF0 ? 3 : 1;
    if (lead >= 0xC0) return 2;
    return 1;
}

}  // namespace

// ---- the text field ----

TInputField* TInputField::Current() { return current_.Get(); }

bool TInputField::Focused() const { return current_.Get() == this; }

void TInputField::SetText(std::string value) {
    text_ = std::move(value);
    Refresh();
}

void TInputField::Focus() {
    if (Focused()) return;
    // The other field's onEndEdit runs here, before this one takes over. Its Leave also clears the
    // text-focus flag, so the flag has to be set after this.
    if (TInputField* other = current_.Get()) other->Commit();
    current_ = this;
    // Cancel returns to this copy; SetText during the edit does not change it.
    before_ = text_;
    focusFrame_ = engine::Time::FrameCount();
    engine::Input::SetTextFocus(true);
    Refresh();
}

void TInputField::Leave() {
    if (!Focused()) return;
    current_ = nullptr;
    engine::Input::SetTextFocus(false);
    Refresh();
}

void TInputField::Commit() {
    if (!Focused()) return;
    // Focus is released before the callback, so onEndEdit sees an unfocused field and may focus
    // another one.
    Leave();
    if (onEndEdit) onEndEdit(text_);
}

void TInputField::Cancel() {
    if (!Focused()) return;
    // Compared before the text is restored, so an edit that ends where it began raises nothing.
    // onEndEdit is not raised on this path.
    const bool changed = text_ != before_;
    text_ = before_;
    Leave();
    if (changed && onValueChanged) onValueChanged(text_);
}

void TInputField::OnPointerDown(engine::PointerEventData&) { Focus(); }

void TInputField::Update() {
    if (!Focused()) return;
    engine::Input::SetTextFocus(true);
    // In the frame that gave focus the same press still reads as down. If a button outside the
    // field called Focus(), that press would otherwise commit at once.
    const bool later = engine::Time::FrameCount() > focusFrame_;
    if (later && engine::Input::GetMouseButtonDown(0) && !Inside(gameObject(), engine::Input::PointerPosition())) {
        Commit();   // a tap elsewhere ends the edit as Enter does
        return;
    }
    if (engine::Input::GetKeyDown(engine::KeyCode::Escape)) {
        Cancel();
        return;
    }
    bool changed = false;
    const std::string& typed = engine::Input::TypedText();
    for (std::size_t i = 0; i < typed.size();) {
        // Capped at the bytes left, so a sequence cut short at the end of the input is not read
        // past it.
        const std::size_t n = std::min(SequenceLength(static_cast<unsigned char>(typed[i])), typed.size() - i);
        const char c = typed[i];
        // Line breaks and other control characters are not part of a one-line field.
        if (n > 1 || static_cast<unsigned char>(c) >= 0x20) {
            // Whole sequences are appended: "é" arrives as C3 A9, n is 2, and both bytes go in
            // together.
            text_.append(typed, i, n);
            changed = true;
        }
        i += n;
    }
    if (engine::Input::GetKeyDown(engine::KeyCode::Backspace) && !text_.empty()) {
        // Steps back over continuation bytes to the start of the last character: for "aé" (61 C3
        // A9) cut goes from 2 to 1, and erasing from there leaves "a".
        std::size_t cut = text_.size() - 1;
        while (cut > 0 && (static_cast<unsigned char>(text_[cut]) & 0xC0) == 0x80) --cut;
        text_.erase(cut);
        changed = true;
    }
    // All of a frame's typing and Backspace make one event, raised before Enter is handled, so
    // onEndEdit gets the text with those characters in it.
    if (changed) {
        Refresh();
        if (onValueChanged) onValueChanged(text_);
    }
    if (engine::Input::GetKeyDown(engine::KeyCode::Return)) {
        Commit();
        return;
    }
    // The caret blinks twice a second at the end of the text.
    if (engine::Image* c = caret.Get())
        c->gameObject()->SetActive(std::fmod(engine::Time::UnscaledSinceStart(), 1.0) < 0.5);
}

void TInputField::Refresh() {
    if (engine::Label* t = textComponent.Get()) t->SetText(text_);
    if (engine::Label* p = placeholder.Get()) p->gameObject()->SetActive(text_.empty() && !Focused());
    engine::Image* c = caret.Get();
    if (!c) return;
    c->gameObject()->SetActive(Focused());
    if (engine::Label* t = textComponent.Get()) {
        auto* field = engine::RectTransform::Of(gameObject());
        const float room = field ? field->rect().width - 2 * kPadding : 0;
        // The caret stops at the right padding when the text is wider. In a field 600 wide, room
        // is 552: text 200 wide puts the caret at 228, text 700 wide at 580.
        const float width = text_.empty() ? 0 : std::min(t->preferredWidth(), room);
        engine::RectTransform::Of(c->gameObject())->anchoredPosition = {kPadding + width + 4, 0};
    }
}

// Leaves without onEndEdit and keeps what was typed; without this a disabled field would go on
// holding the keyboard.
void TInputField::OnDisable() { Leave(); }

void TInputField::DumpState(nlohmann::json& out) const {
    out["text"] = text_;
    out["focused"] = Focused();
}

// ---- the drop-down ----

void TDropDown::Awake() { Bind(); }

void TDropDown::Bind() {
    // AddDropDown assigns `button` after adding the component, so a call from Awake can find none.
    // `bound_` then stays false and SetOptions tries again; once bound, later calls do not add a
    // second handler.
    if (bound_ || !button.Get()) return;
    bound_ = true;
    // The handler belongs to the button, so it holds a weak reference in case the drop-down goes
    // first.
    engine::Weak<TDropDown> self(this);
    button->OnClick_zero.Add([self] {
        if (TDropDown* d = self.Get()) d->Open() ? d->Hide() : d->Show();
    });
}

void TDropDown::SetOptions(std::vector<std::string> options) {
    Bind();
    options_ = std::move(options);
    value_ = 0;
    // Written directly instead of through SetValue, which would ignore 0 as unchanged.
    if (engine::Label* c = captionText.Get()) c->SetText(options_.empty() ? std::string() : options_[0]);
    engine::GameObject* panel = list.Get();
    if (!panel) return;
    for (engine::GameObject* child : panel->Children()) engine::DestroyImmediate(child);
    constexpr float kRow = 100;
    // The width follows the button through the anchors. Three options give a height of 316.
    engine::RectTransform::Of(panel)->sizeDelta = {0, kRow * static_cast<float>(options_.size()) + 16};
    for (std::size_t i = 0; i < options_.size(); ++i) {
        // Rows hang from the panel's top edge, 92 high at a pitch of 100. Row 0 is centred at -58
        // and spans -12 to -104; row 1 starts at -112, leaving a gap of 8.
        engine::GameObject* row = widgets::Node("Option" + std::to_string(i), panel, {0, 1}, {1, 1},
                                                {0, -8 - kRow * (static_cast<float>(i) + 0.5f)}, {-16, kRow - 8});
        TButton* b = widgets::AddSpriteButton(row, "Button_Grey");
        widgets::AddLabel(widgets::Stretch("Text", row), options_[i], {.size = 40, .outline = 2});
        engine::Weak<TDropDown> self(this);
        const int index = static_cast<int>(i);
        b->OnClick_zero.Add([self, index] {
            if (TDropDown* d = self.Get()) {
                // Closed first, so the list is already hidden when onValueChanged runs. Picking
                // the current option just closes it.
                d->Hide();
                d->SetValue(index);
            }
        });
    }
}

void TDropDown::SetValue(int index) {
    // With no options even index 0 is refused.
    if (index < 0 || index >= static_cast<int>(options_.size())) {
        engine::LogError("DropDown: no option " + std::to_string(index) + " of " + std::to_string(options_.size()));
        return;
    }
    if (index == value_) return;
    // Stored before the event, so a handler that reads value() gets the new choice.
    value_ = index;
    if (engine::Label* c = captionText.Get()) c->SetText(options_[index]);
    if (onValueChanged) onValueChanged(index);
}

// Uses the list's own active flag, which stays true when a parent is switched off, so OnDisable
// can still close it.
bool TDropDown::Open() const { return list.Get() && list->ActiveSelf(); }

void TDropDown::Show() {
    if (!list.Get() || options_.empty() || Open()) return;
    list->SetActive(true);
    openFrame_ = engine::Time::FrameCount();
    engine::Input::SetTextFocus(true);
}

void TDropDown::Hide() {
    if (!Open()) return;
    list->SetActive(false);
    // A text field that is still being edited keeps the keyboard.
    engine::Input::SetTextFocus(TInputField::Current() != nullptr);
}

void TDropDown::Update() {
    if (!Open()) return;
    engine::Input::SetTextFocus(true);
    if (engine::Input::GetKeyDown(engine::KeyCode::Escape)) {
        Hide();
        return;
    }
    // A tap beside the list and the button closes the list.
    const bool later = engine::Time::FrameCount() > openFrame_;
    const engine::Vector2 at = engine::Input::PointerPosition();
    // A press on the button is left to its click handler; closing here as well would let the click
    // that follows open the list again.
    if (later && engine::Input::GetMouseButtonDown(0) && !Inside(list.Get(), at) && !Inside(gameObject(), at)) Hide();
}

void TDropDown::OnDisable() { Hide(); }

void TDropDown::DumpState(nlohmann::json& out) const {
    out["value"] = value_;
    out["options"] = options_;
    out["open"] = Open();
}

// ---- builders ----

namespace widgets {

TInputField* AddInputField(engine::GameObject* go, const std::string& hint) {
    AddImage(go, "PanelDark", {.sliced = true, .raycastTarget = true});
    auto* field = go->AddComponent<TInputField>();
    engine::GameObject* text = Stretch("Text", go);
    engine::RectTransform::Of(text)->SetOffsetMin({kPadding, 0});
    engine::RectTransform::Of(text)->SetOffsetMax({-kPadding, 0});
    field->textComponent = AddLabel(text, "", {.size = 44, .overflow = engine::HorizontalWrapMode::Overflow,
                                               .align = engine::TextAnchor::MiddleLeft, .style = 0});
    engine::GameObject* hintGo = Stretch("Placeholder", go);
    engine::RectTransform::Of(hintGo)->SetOffsetMin({kPadding, 0});
    engine::RectTransform::Of(hintGo)->SetOffsetMax({-kPadding, 0});
    field->placeholder = AddLabel(hintGo, hint, {.size = 40, .align = engine::TextAnchor::MiddleLeft, .style = 0},
                                  {0.62f, 0.64f, 0.72f, 1});
    engine::GameObject* caretGo = Node("Caret", go, {0, 0.5f}, {kPadding, 0}, {5, 52});
    field->caret = AddImage(caretGo, "", {.color = {1, 1, 1, 1}});
    // Hidden until Refresh shows it on focus.
    caretGo->SetActive(false);
    return field;
}

TDropDown* AddDropDown(engine::GameObject* go) {
    auto* dd = go->AddComponent<TDropDown>();
    dd->button = AddSpriteButton(go, "Button_Blue");
    engine::GameObject* caption = Stretch("Caption", go);
    engine::RectTransform::Of(caption)->SetOffsetMin({kPadding, 0});
    // Keeps the caption clear of the arrow, which covers 20 to 80 from the right edge.
    engine::RectTransform::Of(caption)->SetOffsetMax({-90, 0});
    dd->captionText = AddLabel(caption, "", {.size = 44, .outline = 2, .align = engine::TextAnchor::MiddleLeft});
    AddLabel(Node("Arrow", go, {1, 0.5f}, {-50, 0}, {60, 60}), "\u25BC", {.size = 40, .outline = 2});
    // The list opens below the button, drawn above the screen's other parts.
    engine::GameObject* panel = Node("List", go, {0, 0}, {1, 0}, {0, 0}, {0, 0});
    auto* rt = engine::RectTransform::Of(panel);
    // Anchored to the button's bottom edge with the pivot at its own top, the panel grows
    // downwards when SetOptions sets its height.
    rt->pivot = {0.5f, 1};
    auto* canvas = panel->AddComponent<engine::Canvas>();
    // Without this a nested canvas takes its parent's order and the sortingOrder below has no
    // effect.
    canvas->overrideSorting = true;
    canvas->sortingOrder = 30000;
    AddImage(panel, "PanelDark", {.sliced = true, .raycastTarget = true});
    panel->SetActive(false);
    dd->list = panel;
    return dd;
}

}  // namespace widgets
