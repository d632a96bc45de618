#pragma once
// Text entry for the developer screens: a one-line text field and a drop-down list, in the kit's
// look, made in code.
//
//   TInputField* field = widgets::AddInputField(box, "Rank 1-10");
//   field->onEndEdit = [](const std::string& text) { Use(text); };     // Enter, or a tap elsewhere
//   TDropDown* themes = widgets::AddDropDown(box2);
//   themes->SetOptions({"Cheese", "Halloween"});
//   themes->onValueChanged = [](int index) { ... };                  // a tap on another option
//
// A tap on the field gives it the keyboard (one field at a time): typed text goes in at the
// end, Backspace takes the last character away, Enter commits (onEndEdit), Escape gives the
// keyboard back and leaves the text as it was before the edit. While a field holds the keyboard
// Escape is not the back key (engine::Input::SetTextFocus). A drop-down's open list holds the
// keyboard the same way: Escape closes only the list.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/Object.h"
#include "engine/gfx/EventSystem.h"
#include "engine/gfx/Graphic.h"

class TButton;

class TInputField : public engine::ComponentT<TInputField>, public engine::IPointerDownHandler {
  public:
    engine::Weak<engine::Label> textComponent, placeholder;
    engine::Weak<engine::Image> caret;
    std::function<void(const std::string&)> onValueChanged, onEndEdit;

    const std::string& text() const { return text_; }
    // Sets the text without raising anything (the caller's own change).
    void SetText(std::string value);
    bool Focused() const;
    void Focus();
    // Gives the keyboard back; committing raises onEndEdit with the text, cancelling restores
    // the text the edit started from.
    void Commit();
    void Cancel();
    // The field that holds the keyboard, or null.
    static TInputField* Current();

    void OnPointerDown(engine::PointerEventData& e) override;
    void Update() override;
    void OnDisable() override;
    void DumpState(nlohmann::json& out) const override;

    TInputField() = default;
    TInputField(const TInputField& o)
        : ComponentT(o),
          textComponent(o.textComponent),
          placeholder(o.placeholder),
          caret(o.caret),
          text_(o.text_) {}
    void RemapReferences(const engine::CloneMap& map) override {
        map.RemapField(textComponent);
        map.RemapField(placeholder);
        map.RemapField(caret);
    }

  private:
    void Leave();
    void Refresh();

    std::string text_, before_;
    std::uint64_t focusFrame_ = 0;
    static inline engine::Weak<TInputField> current_;
};

class TDropDown : public engine::ComponentT<TDropDown> {
  public:
    engine::Weak<engine::Label> captionText;
    engine::Weak<TButton> button;
    engine::Weak<engine::GameObject> list;   // the open list's panel (built by SetOptions)
    std::function<void(int)> onValueChanged;

    const std::vector<std::string>& options() const { return options_; }
    // Replaces the options (the list is rebuilt, the value goes back to 0 without an event).
    void SetOptions(std::vector<std::string> options);
    int value() const { return value_; }
    // Chooses an option; raises onValueChanged when it differs from the current one.
    void SetValue(int index);
    bool Open() const;
    void Show();
    void Hide();

    void Awake() override;
    void Update() override;
    void OnDisable() override;
    void DumpState(nlohmann::json& out) const override;

    TDropDown() = default;
    TDropDown(const TDropDown& o)
        : ComponentT(o), captionText(o.captionText), button(o.button), list(o.list), options_(o.options_),
          value_(o.value_) {}
    void RemapReferences(const engine::CloneMap& map) override {
        map.RemapField(captionText);
        map.RemapField(button);
        map.RemapField(list);
    }

  private:
    void Bind();
    std::vector<std::string> options_;
    int value_ = 0;
    std::uint64_t openFrame_ = 0;
    bool bound_ = false;
};

namespace widgets {

// A text field filling `go`: a dark rounded box, the text left-aligned, `hint` in grey while empty.
TInputField* AddInputField(engine::GameObject* go, const std::string& hint);
// A drop-down filling `go`: the chosen option on a blue button with an arrow; its list opens below.
TDropDown* AddDropDown(engine::GameObject* go);

}  // namespace widgets
