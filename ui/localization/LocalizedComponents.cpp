/*
 * Keeps labels and images in the selected language. The components subscribe to the
 * language-change signal, translate at once when the tables are installed, and otherwise wait for
 * AfterInitialize with a subscription that removes itself. LocalizationText and
 * LocalizationImageSwitcher share that logic through FollowLanguage and stop listening when
 * disabled, while LocalizableTMPText listens from Awake to OnDestroy. Underline hangs on a
 * LocalizationText: the label reports a changed text, setting or size, and the bars under its
 * lines are rebuilt at the end of the frame.
 */
#include "ui/localization/LocalizedComponents.h"

#include "engine/Log.h"
#include "engine/gfx/Canvas.h"
#include "engine/gfx/RectTransform.h"
#include "engine/gfx/Utf8.h"
#include "framework/Trace.h"

// ---- dataInternalText --------------------------------------------------------------

dataInternalText::dataInternalText(const engine::Label& label)
    : supportRichText(label.settings.supportRichText),
      lineSpacing(label.settings.lineSpacing),
      text(label.text()),
      color(label.color),
      font(label.settings.font),
      resizeTextForBestFit(label.settings.resizeTextForBestFit),
      fontSize(label.settings.fontSize),
      fontStyle(label.settings.fontStyle),
      alignment(label.settings.alignment),
      horizontalOverflow(label.settings.horizontalOverflow),
      verticalOverflow(label.settings.verticalOverflow),
      resizeTextMinSize(label.settings.resizeTextMinSize),
      resizeTextMaxSize(label.settings.resizeTextMaxSize),
      material(label.material),
      raycastTarget(label.raycastTarget) {}

// ---- following the language ---------------------------------------------------------

void LanguageListening::Stop() {
    // A token counts only while its flag is set, so Stop may run twice or before any subscription.
    if (listening) Localization::OnLanguageChange.Remove(changeToken);
    listening = false;
    // Without this, a component disabled while it waits would still translate when the tables
    // arrive.
    if (pending) Localization::AfterInitialize.Remove(pendingToken);
    pending = false;
}

namespace {

// Translates `owner` on every change of language, and at once when the tables are up, else as
// soon as they are. `field` is the owner's subscriptions (reached again through a weak
// reference, since the owner may be gone when the tables arrive).
template <class T>
void FollowLanguage(T* owner, LanguageListening T::*field) {
    engine::Weak<T> self(owner);
    LanguageListening& s = owner->*field;
    // A second call would overwrite this token and lose the first subscription, so Stop has to run
    // between two calls, as the OnEnable and OnDisable pairs do.
    s.changeToken = Localization::OnLanguageChange.Add([self](Language l) {
        if (T* t = self.Get()) t->Translate(l);
    });
    s.listening = true;
    if (Localization::Initilized) {
        // Language::Unknown tells the owner's Translate to use the selected language.
        owner->Translate(Language::Unknown);
    } else if (!s.pending) {
        s.pending = true;
        s.pendingToken = Localization::AfterInitialize.Add([self, field] {
            T* t = self.Get();
            // The owner may have been destroyed or stopped since it subscribed; a cleared flag
            // means the wait is over.
            if (!t || !(t->*field).pending) return;
            (t->*field).pending = false;
            Localization::AfterInitialize.Remove((t->*field).pendingToken);
            t->Translate(Language::Unknown);
        });
    }
}

}  // namespace

// ---- LocalizationText ----------------------------------------------------------------

LocalizationText::LocalizationText(const LocalizationText& o)
    : ComponentT(o),
      Key(o.Key),
      UseDefaultFont(o.UseDefaultFont),
      UseAutoFont(o.UseAutoFont),
      Format_alias(o.Format_alias),
      ForceAllCaps(o.ForceAllCaps),
      oldArguments(o.oldArguments) {}

void LocalizationText::OnEnable() {
    FollowLanguage(this, &LocalizationText::_language);
}

void LocalizationText::Start() {
    // A Key assigned between OnEnable and Start gets its translation here.
    if (Localization::Initilized && !Key.empty()) Translate(Language::Unknown);
}

void LocalizationText::OnDisable() {
    _language.Stop();
}

void LocalizationText::SetMyFont() {
    if (!UseAutoFont) return;
    const std::string font =
        UseDefaultFont ? Localization::Get_Font_Default() : Localization::Get_Font_Auto(Format_alias);
    // An empty font name leaves the label's present font in place.
    if (!font.empty()) settings.font = font;
}

void LocalizationText::Translate(Language language) {
    // These placeholders mean "no arguments given"; the overload below recognises them by the
    // first one, "arg1".
    Translate(language, {"arg1", "arg2", "arg3"});
}

void LocalizationText::Translate(Language language, std::vector<std::string> arguments) {
    SetMyFont();
    // Keeps real arguments across a change of language. After a call with {"3"}, the signal's call
    // arrives with {"arg1", "arg2", "arg3"} and is given {"3"} again. An explicitly empty list is
    // not replaced, and it becomes the remembered one.
    if (oldArguments && !oldArguments->empty() && (*oldArguments)[0] != "arg1" &&
        !arguments.empty() && arguments[0] == "arg1")
        arguments = *oldArguments;
    // Resolved before the lookup so that an error logged by Show names the real language.
    if (language == Language::Unknown) language = Localization::SelectedLanguage();
    const std::string answer = Localization::Translate(Key, language, arguments);
    oldArguments = arguments;
    Show(answer, language);
}

void LocalizationText::Translate(const std::string& key, Language language) {
    SetMyFont();
    if (language == Language::Unknown) language = Localization::SelectedLanguage();
    // An unknown key is dropped and the label is translated again with the Key it had.
    if (Localization::KeyExists(key)) Key = key;
    Show(Localization::Translate(Key, language, {}), language);
}

// On the two error answers checked here the label keeps its previous text. They are logged unless
// Key is empty, so a label without a key stays quiet.
void LocalizationText::Show(const std::string& answer, Language language) {
    if (answer == "[er1]") {
        if (!Key.empty())
            engine::LogError("Localization Error: Language not found: " +
                             Localization::LanguageToString(language));
        return;
    }
    if (answer == "[er2]") {
        if (!Key.empty()) engine::LogError("Localization Error: Key not found: " + Key);
        return;
    }
    // Capitals are applied to the finished answer, so inserted arguments are raised as well.
    SetText(ForceAllCaps ? engine::ToUpperUtf8(answer) : answer);
}

void LocalizationText::LateUpdate() {
    const engine::Rect r = rectTransform() ? rectTransform()->rect() : engine::Rect{};
    // Comparing with the last seen state catches a change by any route, including a direct
    // SetText. The size counts too, because a new width can break the lines elsewhere and move the
    // underlines.
    if (text() == _seenText && settings == _seenSettings && r == _seenRect) return;
    // Stored before the listeners run, so a change made by a listener differs from the stored
    // state and is reported at the next LateUpdate.
    _seenText = text();
    _seenSettings = settings;
    _seenRect = r;
    _onTranslated->Invoke(_seenText);
}

// The counterpart of dataInternalText's constructor: a field added there must be copied here too.
// Key is left alone, so the next successful translation replaces the copied text.
void LocalizationText::CopyFromText(const dataInternalText& d) {
    settings.supportRichText = d.supportRichText;
    settings.lineSpacing = d.lineSpacing;
    SetText(d.text);
    color = d.color;
    settings.font = d.font;
    settings.resizeTextForBestFit = d.resizeTextForBestFit;
    settings.fontSize = d.fontSize;
    settings.fontStyle = d.fontStyle;
    settings.alignment = d.alignment;
    settings.horizontalOverflow = d.horizontalOverflow;
    settings.verticalOverflow = d.verticalOverflow;
    settings.resizeTextMinSize = d.resizeTextMinSize;
    settings.resizeTextMaxSize = d.resizeTextMaxSize;
    material = d.material;
    raycastTarget = d.raycastTarget;
}

void LocalizationText::DumpState(nlohmann::json& out) const {
    Label::DumpState(out);
    out["key"] = Key;
    out["font"] = settings.font;
    // Present once a Translate that takes an argument list has run.
    if (oldArguments) out["arguments"] = *oldArguments;
}

// ---- LocalizableTMPText ----------------------------------------------------------------

std::optional<std::string> LocalizableTMPText::Text() const {
    // No label gives none, which callers can tell from a label with an empty text.
    if (!text) return std::nullopt;
    return text->text();
}

void LocalizableTMPText::Awake() {
    if (!text) text = GetComponent<engine::Label>();
    engine::Weak<LocalizableTMPText> self(this);
    // Subscribed for the component's whole life, so a label that is disabled still follows a
    // change of language.
    _changeToken = Localization::OnLanguageChange.Add([self](Language l) {
        if (LocalizableTMPText* t = self.Get()) t->OnLanguageChanged(l);
    });
    _listening = true;
}

void LocalizableTMPText::OnDestroy() {
    if (_listening) Localization::OnLanguageChange.Remove(_changeToken);
    _listening = false;
    RemovePending();
}

void LocalizableTMPText::RemovePending() {
    if (_pending) Localization::AfterInitialize.Remove(_pendingToken);
    _pending = false;
}

void LocalizableTMPText::OnEnable() {
    // Drops a wait left from earlier, since LocalizeText would otherwise see _pending and return.
    // When the AfterInitialize handler calls this method, the same line ends its one-time
    // subscription.
    RemovePending();
    if (!key.empty()) LocalizeText(key);
}

void LocalizableTMPText::LocalizeText(const std::string& newKey) {
    if (Localization::Initilized) {
        // An unknown key leaves the old one in place, and the label shows that one again.
        if (Localization::KeyExists(newKey)) key = newKey;
        if (!text) return;
        const std::string answer = Localization::Translate(key);
        text->SetText(forceAllCaps ? engine::ToUpperUtf8(answer) : answer);
        return;
    }
    // One waiting subscription is enough, however often this is called before the tables arrive.
    if (!suscribeOnInitialize || _pending) return;
    engine::Weak<LocalizableTMPText> self(this);
    _pending = true;
    _pendingToken = Localization::AfterInitialize.Add([self] {
        LocalizableTMPText* t = self.Get();
        if (!t || !t->_pending) return;
        t->OnEnable();
    });
}

void LocalizableTMPText::OnLanguageChanged(Language) {
    // The language passed in is not needed: Translate(key) uses the selected one, which has
    // already changed when the signal is raised.
    if (!key.empty()) LocalizeText(key);
}

// ---- LocalizationImageSwitcher ----------------------------------------------------------

void LocalizationImageSwitcher::OnEnable() {
    // Must come before FollowLanguage, which may translate at once and needs the image by then.
    if (!myIMG) myIMG = GetComponent<engine::Image>();
    FollowLanguage(this, &LocalizationImageSwitcher::_language);
}

void LocalizationImageSwitcher::OnDisable() {
    _language.Stop();
}

void LocalizationImageSwitcher::Translate(Language language) {
    if (language == Language::Unknown) language = Localization::SelectedLanguage();
    if (!Images) {
        Trace::LogWarning("LocalizationImageSwitcher: I dont have a Dictionary of Sprites!");
        return;
    }
    std::string sprite;
    // The Unknown entry serves as the general picture and comes before English. With entries for
    // Unknown and English, French gets the Unknown sprite; with neither, the first entry of the
    // dictionary is used below.
    bool found = Images->TryGetValue(language, sprite) ||
                 Images->TryGetValue(Language::Unknown, sprite) ||
                 Images->TryGetValue(Language::English, sprite);
    if (!found && Images->Count() > 0) {
        sprite = Images->begin()->second;
        found = true;
    }
    if (!found) {
        Trace::LogWarning("LocalizationImageSwitcher: No Image found on the dicctionary!");
        return;
    }
    if (myIMG) myIMG->SetSprite(sprite);
}

// ---- Underline ------------------------------------------------------------------------

void Underline::OnEnable() {
    if (!text) text = GetComponent<LocalizationText>();
    // Scheduled even without a label, because Rebuild then still clears old bars.
    ScheduleRebuild();
    if (text) {
        engine::Weak<Underline> self(this);
        _token = text->OnTranslated().Add([self](const std::string& t) {
            if (Underline* u = self.Get()) u->TranslateListener(t);
        });
        _listening = true;
    }
}

void Underline::OnDisable() {
    if (_listening && text) text->OnTranslated().Remove(_token);
    _listening = false;
    // If the waiting coroutine ends without running, a flag left set would block later rebuilds.
    _scheduled = false;
}

void Underline::TranslateListener(const std::string&) {
    ScheduleRebuild();
}

void Underline::ScheduleRebuild() {
    // Several changes in one frame lead to a single rebuild, and an inactive object starts no
    // coroutine.
    if (_scheduled || !gameObject() || !gameObject()->ActiveInHierarchy()) return;
    _scheduled = true;
    StartCoroutine([this]() -> engine::Routine {
        // Waiting lets the frame's later changes of text and size settle before the layout is
        // read.
        co_await engine::WaitForEndOfFrame();
        // Cleared before Rebuild so that a change raised during it can schedule another.
        _scheduled = false;
        Rebuild();
    });
}

void Underline::Rebuild() {
    // Destroyed at once rather than later, so the old bars are gone before new ones with the same
    // names are created.
    for (auto& l : lines) engine::DestroyImmediate(l.lineGameObject);
    lines.clear();
    if (!text) return;
    const engine::TextLayout& layout = text->GetLayout();
    // Characters grouped by text line.
    struct Group {
        std::vector<const engine::CharInfo*> chars;
    };
    std::vector<Group> groups(1);
    std::size_t nextLine = 1;
    // The character index at which the next line starts, or -1 when no line follows. With 12
    // characters and lines starting at 0, 5 and 9, the groups get characters 0 to 4, 5 to 8 and 9
    // to 11.
    int boundary = layout.lines.size() > 1 ? layout.lines[1].startCharIdx : -1;
    for (std::size_t i = 0; i < layout.characters.size(); ++i) {
        if (boundary > 0 && static_cast<int>(i) >= boundary) {
            groups.emplace_back();
            ++nextLine;
            boundary = nextLine < layout.lines.size() ? layout.lines[nextLine].startCharIdx : -1;
        }
        groups.back().chars.push_back(&layout.characters[i]);
    }
    // Layout units are the label's own rect units, so no canvas scale applies here.
    for (std::size_t i = 0; i < groups.size() && i < layout.lines.size(); ++i) {
        const Group& g = groups[i];
        // An empty text leaves the first group empty, and front() and back() below need at least
        // one character.
        if (g.chars.empty()) continue;
        const engine::LineInfo& line = layout.lines[i];
        const float x1 = g.chars.front()->x, x2 = g.chars.back()->x;
        engine::GameObject* go = engine::GameObject::Create("Underline" + std::to_string(i), gameObject());
        engine::RectTransform* rt = engine::RectTransform::Of(go);
        // Both anchors sit on the parent's top left corner, so sizeDelta is the bar's own size and
        // positions count from that corner.
        rt->anchorMin = rt->anchorMax = {0, 1};
        rt->pivot = {0.5f, 0.5f};
        // Layout heights grow downwards and the rect's y upwards, hence the minus. With x1 10, x2
        // 50, top 0, height 20 and lineWidth 1, the bar's centre is at (30, -20) and its size is
        // 40 by 2.
        rt->anchoredPosition = {(x1 + x2) / 2, -(line.top + line.height)};
        rt->sizeDelta = {std::abs(x1 - x2), line.height / 10 * lineWidth};
        auto* img = go->AddComponent<engine::Image>();
        img->SetSprite(lineSprite);
        // The colour is copied at this moment; the label's LateUpdate does not compare colours, so
        // a new one reaches the bars with the next rebuild.
        img->color = text->color;
        // Keeps the bar from taking pointer hits meant for what lies under it.
        img->raycastTarget = false;
        lines.emplace_back(go, img, rt);
    }
}
