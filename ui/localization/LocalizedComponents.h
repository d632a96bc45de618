#pragma once

// Components that show translated texts and images (and, through LocalizableString.h, the
// value type LocalizableString).
//
//   auto* title = go->AddComponent<LocalizationText>();   // a Label that translates its Key
//   title->Key = "<GAMES_LEFT>";
//   title->Translate(Language::Unknown, {"3"});            // "3 games left"; kept on a change
//   go->AddComponent<Underline>();                         // lines under every text line
//   LocalizableString s = std::string("<LEVEL>");          // translatable: has < and >
//   std::string shown = s;                                  // the translation, or the value
//
// Labels re-translate on Localization::OnLanguageChange while enabled; before the service is
// ready they wait for Localization::AfterInitialize.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Object.h"
#include "engine/gfx/Graphic.h"
#include "framework/SerializableDictionary.h"
#include "framework/Signal.h"
#include "ui/localization/LocalizableString.h"
#include "ui/localization/Localization.h"

// The sixteen settings of a label.
struct dataInternalText {
    bool supportRichText = true;
    float lineSpacing = 1;
    std::string text;
    engine::Color color;
    std::string font;
    bool resizeTextForBestFit = false;
    int fontSize = 32;
    int fontStyle = engine::FontNormal;
    bool alignByGeometry = false;
    engine::TextAnchor alignment = engine::TextAnchor::UpperLeft;
    engine::HorizontalWrapMode horizontalOverflow = engine::HorizontalWrapMode::Wrap;
    engine::VerticalWrapMode verticalOverflow = engine::VerticalWrapMode::Overflow;
    int resizeTextMinSize = 10;
    int resizeTextMaxSize = 40;
    engine::MaterialPtr material;
    bool raycastTarget = true;

    dataInternalText() = default;
    explicit dataInternalText(const engine::Label& label);
};

// What a component that follows the language is subscribed to: the change of language and the
// wait for the tables.
struct LanguageListening {
    GEventListenerToken changeToken{};
    GEventListenerToken pendingToken{};
    bool listening = false;
    bool pending = false;
    // Drops both subscriptions.
    void Stop();
};

class DrawableDictionaryFormat {};
class SerializableDictionaryFormat : public SerializableDictionary<std::string, fontformatWrapper>,
                                     public DrawableDictionaryFormat {};
SERIALIZABLE_DICTIONARY_JSON(SerializableDictionaryFormat)

// A label that shows the translation of its Key.
class LocalizationText : public engine::ComponentT<LocalizationText, engine::Label> {
  public:
    std::string Key;
    bool UseDefaultFont = false;
    bool UseAutoFont = true;
    std::string Format_alias = "default";
    bool ForceAllCaps = false;
    std::optional<std::vector<std::string>> oldArguments;
    // Raised with the label's text whenever its text or geometry changed.
    Signal<const std::string&>& OnTranslated() { return *_onTranslated; }

    LocalizationText() = default;
    LocalizationText(const LocalizationText& o);

    // With the placeholders "arg1".."arg3": a re-translation repeats the last real arguments.
    void Translate(Language language);
    void Translate(Language language, std::vector<std::string> arguments);
    // Switches to `key` when the table has it, then translates without arguments.
    void Translate(const std::string& key, Language language);
    void SetMyFont();
    void CopyFromText(const dataInternalText& data);

    void OnEnable() override;
    // Translates again for a Key set after the component was added.
    void Start() override;
    void OnDisable() override;
    void LateUpdate() override;
    void DumpState(nlohmann::json& out) const override;

  private:
    void Show(const std::string& answer, Language language);
    std::shared_ptr<Signal<const std::string&>> _onTranslated =
        std::make_shared<Signal<const std::string&>>();
    LanguageListening _language;
    std::string _seenText;
    engine::TextSettings _seenSettings;
    engine::Rect _seenRect;
};

// Translates the label on its object (the signed-distance-field label in other engines).
class LocalizableTMPText : public engine::ComponentT<LocalizableTMPText> {
  public:
    engine::Label* text = nullptr;
    bool suscribeOnInitialize = false;
    std::string key;
    bool forceAllCaps = false;

    std::optional<std::string> Text() const;
    void LocalizeText(const std::string& newKey);
    void OnLanguageChanged(Language language);

    LocalizableTMPText() = default;
    LocalizableTMPText(const LocalizableTMPText& o)
        : ComponentT(o), text(nullptr), suscribeOnInitialize(o.suscribeOnInitialize), key(o.key),
          forceAllCaps(o.forceAllCaps) {}
    void Awake() override;
    void OnEnable() override;
    void OnDestroy() override;

  private:
    void RemovePending();
    GEventListenerToken _changeToken{};
    GEventListenerToken _pendingToken{};
    bool _listening = false;
    bool _pending = false;
};

// Sprite names by language.
class LocalizationImageSwitcher_Dictionary : public SerializableDictionary<Language, std::string> {};
SERIALIZABLE_DICTIONARY_JSON(LocalizationImageSwitcher_Dictionary)

// Shows the image of the selected language on the Image of its object.
class LocalizationImageSwitcher : public engine::ComponentT<LocalizationImageSwitcher> {
  public:
    engine::Image* myIMG = nullptr;
    std::optional<LocalizationImageSwitcher_Dictionary> Images;

    void Translate(Language language);
    void Translate(const std::string&, Language language) { Translate(language); }
    void OnEnable() override;
    void OnDisable() override;

    LocalizationImageSwitcher() = default;
    LocalizationImageSwitcher(const LocalizationImageSwitcher& o)
        : ComponentT(o), myIMG(nullptr), Images(o.Images) {}

  private:
    LanguageListening _language;
};

struct underlineWrapper {
    engine::GameObject* lineGameObject = nullptr;
    engine::Image* lineImage = nullptr;
    engine::RectTransform* lineRectTransform = nullptr;
    underlineWrapper(engine::GameObject* go, engine::Image* img, engine::RectTransform* rt)
        : lineGameObject(go), lineImage(img), lineRectTransform(rt) {}
};

// Lines under each text line of the LocalizationText on its object, rebuilt at the end of
// every frame in which the label changed. A line ends at the last character's pen position.
class Underline : public engine::ComponentT<Underline> {
  public:
    float lineWidth = 1;
    std::string lineSprite = "White";
    LocalizationText* text = nullptr;
    std::vector<underlineWrapper> lines;

    void TranslateListener(const std::string& text);
    void Rebuild();

    Underline() = default;
    Underline(const Underline& o) : ComponentT(o), lineWidth(o.lineWidth), lineSprite(o.lineSprite) {}
    void OnEnable() override;
    void OnDisable() override;

  private:
    void ScheduleRebuild();
    GEventListenerToken _token{};
    bool _listening = false;
    bool _scheduled = false;
};
