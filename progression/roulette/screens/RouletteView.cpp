// The roulette pop-up's template: the window, the wheel with its pooled slices per currency
// key, the pointer, the ring of lights, the free-spins label and the spin button.
#include <cmath>

#include "engine/Resources.h"
#include "engine/gfx/Canvas.h"
#include "monetization/offers/OffersArt.h"
#include "player/profile/CurrencyManager.h"
#include "progression/roulette/screens/Roulette.h"
#include "progression/roulette/screens/RoulettePopUp.h"
#include "ui/fades/Fades.h"
#include "ui/popups/PopUps.h"
#include "ui/widgets/Panels.h"
#include "ui/widgets/TButton.h"

using engine::GameObject;

namespace {

using namespace offers_art;

// The slices' radius is therefore 410; the ring of lights and the pointer below are placed to suit
// it.
constexpr float kWheel = 820;      // the slices' diameter
constexpr float kWheelY = 150;     // the wheel's centre above the window's
constexpr int kLights = 16;

// The look shared by all slices whose prize has this currency key.
struct SliceLook {
    const char* key;
    engine::Color colour;
    const char* picture;  // empty: the coins' pictures by amount
};

// Each entry gets its own four pools, so a prize with a new currency key needs an entry here
// before this template can draw it.
constexpr SliceLook kSlices[] = {
    {CurrencyManager::MONEY, {1.0f, 0.69f, 0.13f, 1}, ""},
    {"NormalBooster", {0.24f, 0.55f, 1.0f, 1}, "Roulette_NormalBooster"},
    {"GoldBooster", {0.62f, 0.32f, 1.0f, 1}, "Roulette_GoldBooster"},
    {CurrencyManager::ROULETTE, {0.2f, 0.76f, 0.45f, 1}, "Icon_Roulette"},
};

// Each slice part is as large as the wheel and centred on it, so turning the part about its centre
// is enough to bring it to its slice.
GameObject* WholeWheel(const std::string& name, GameObject* parent) { return Node(name, parent, {0, 0}, {kWheel, kWheel}); }

// The four templates of one key, and their pools spawning into the wheel's layers.
void AddPools(RoulettePoolSpawner* spawner, GameObject* templates, GameObject* backs, GameObject* dividers,
              GameObject* pictures, GameObject* texts, const SliceLook& look) {
    const std::string key = look.key;

    GameObject* back = WholeWheel("Back_" + key, templates);
    engine::Image* disc = Img(back, "Roulette_Disc");
    disc->type = engine::ImageType::Filled;
    disc->fillMethod = engine::FillMethod::Radial360;
    // The picture and the text sit below the centre for the same reason: an unturned slice starts
    // at the bottom. The pointer is at the top, half a turn away, so a slice centred at 225
    // degrees comes to rest with the rotator at 180 - 225 = -45, that is 315.
    disc->fillOrigin = 2;         // from the bottom,
    disc->fillClockwise = false;  // counter-clockwise, as the slices are laid out
    auto* backSlate = back->AddComponent<RouletteSlate>();
    backSlate->BackImage = disc;
    backSlate->BaseColor = look.colour;

    GameObject* divider = WholeWheel("Divider_" + key, templates);
    Img(divider, "Roulette_Divider");
    divider->AddComponent<RouletteSlate>();

    GameObject* front = WholeWheel("Front_" + key, templates);
    // At 215 and 340 from the centre, the picture and the text both lie inside the radius of 410,
    // with the text nearer the rim.
    GameObject* content = Node("Content", front, {0, -215}, {130, 130});
    auto* frontSlate = front->AddComponent<RouletteSlate_Text>();
    frontSlate->Content = content;
    frontSlate->RewardImage = Picture(content, *look.picture ? look.picture : "Market_CoinsSmall");
    // Only coins get the list of pictures to choose from by amount; the other keys keep the one
    // picture set above.
    if (!*look.picture) frontSlate->CoinsSprites = {"Market_CoinsSmall", "Market_CoinsMedium", "Market_CoinsLarge"};

    GameObject* frontText = WholeWheel("FrontText_" + key, templates);
    GameObject* textContent = Node("Content", frontText, {0, -340}, {200, 70});
    auto* textSlate = frontText->AddComponent<RouletteSlate_Text>();
    textSlate->Content = textContent;
    textSlate->RewardText = Lbl(textContent, "", 50);

    // Templates stay switched off, as they are only models for the pools' copies.
    for (GameObject* t : {back, divider, front, frontText}) t->SetActive(false);
    spawner->BackPool.push_back({key, back, {}, backs});
    // In spite of its name, this pool holds the dividers and not texts.
    spawner->BackTextPool.push_back({key, divider, {}, dividers});
    spawner->FrontPool.push_back({key, front, {}, pictures});
    spawner->FrontTextPool.push_back({key, frontText, {}, texts});
}

void BuildRoulettePopUp(GameObject* root) {
    widgets::AddScreenCanvas(root, 500);
    auto* group = root->AddComponent<engine::CanvasGroup>();
    // ClosePopUp returns early when there is no fader, so the template has to carry one.
    auto* fader = root->AddComponent<FadePopUp>();
    fader->myCG = group;
    Img(Stretch("Shade", root), "White", kShade)->raycastTarget = true;

    GameObject* window = Node("Window", root, {0, 0}, {980, 1600});
    Img(window, "PanelPurple", kWhite, true)->raycastTarget = true;
    Template_Animation_UIPanel* panel = MakePanel(window);
    Key(Node("Title", window, {0, 700}, {700, 120}), "<ROULETTE>", 80, kGold);
    TButton* close = MakeCloseButton(window, {410, 700});

    GameObject* wheel = Node("Wheel", window, {0, kWheelY}, {900, 900});
    Img(wheel, "Roulette_Rim");
    // Only what hangs under the rotator turns with the wheel. The rim, hub, lights and pointer are
    // children of the wheel itself and stay still.
    GameObject* rotator = WholeWheel("Rotator", wheel);
    // Parts are grouped by kind and not by slice, which gives each of the four pools a layer of
    // its own.
    GameObject* backs = Stretch("Backs", rotator);
    GameObject* dividers = Stretch("Dividers", rotator);
    GameObject* pictures = Stretch("Pictures", rotator);
    GameObject* texts = Stretch("Texts", rotator);
    GameObject* templates = Stretch("Templates", wheel);
    auto* spawner = wheel->AddComponent<RoulettePoolSpawner>();
    for (const SliceLook& look : kSlices) AddPools(spawner, templates, backs, dividers, pictures, texts, look);
    templates->SetActive(false);
    Img(Node("Hub", wheel, {0, 0}, {150, 150}), "Roulette_Hub");

    std::vector<engine::Weak<RouletteLight>> lights;
    GameObject* ring = Stretch("Lights", wheel);
    for (int i = 0; i < kLights; ++i) {
        // Steps of 360 / 16 = 22.5 degrees, clockwise from the top: light 0 is at (0, 434) and
        // light 4 at (434, 0). The radius of 434 puts the centres just outside the slices' 410.
        const float a = static_cast<float>(i) * 360.f / kLights * 3.14159265f / 180.f;
        GameObject* go = Node("Light" + std::to_string(i), ring, {434 * std::sin(a), 434 * std::cos(a)}, {44, 44});
        auto* light = go->AddComponent<RouletteLight>();
        light->BackLight = Img(go, "Roulette_Light");
        GameObject* glow = Node("Glow", go, {0, 0}, {90, 90});
        light->FrontLight = Img(glow, "Roulette_LightGlow");
        glow->SetActive(false);
        lights.emplace_back(light);
    }
    // Being 160 high and centred at 430, it reaches from 510 down to 350, so its tip overlaps the
    // slices by 60.
    Img(Node("Pointer", wheel, {0, 430}, {120, 160}), "Roulette_Pointer");

    engine::Label* spinsLeft = Lbl(Node("SpinsLeft", window, {0, -390}, {820, 80}), "", 50, kGold);
    engine::Label* caption = nullptr;
    TButton* spin = MakeButton(window, "SpinButton", "Button_Green", {0, -590}, {640, 220}, 60, &caption);

    // The references are set on the template's own objects; RemapReferences moves the pop-up's to
    // the matching objects in each clone.
    auto* roulette = wheel->AddComponent<Roulette>();
    roulette->textBtn = caption;
    roulette->_spinButton = spin;
    roulette->Rotator = rotator;
    roulette->Lights = std::move(lights);
    roulette->spawner = spawner;

    auto* popup = root->AddComponent<RoulettePopUp>();
    popup->AndroidBackClosable = false;
    popup->_roulette = roulette;
    popup->backButton = close;
    popup->spinsLeftText = spinsLeft;
    popup->_fadePopUp = fader;
    popup->window = panel;
}

}  // namespace

void RegisterRouletteModules() {
    // These are statics that outlive a pop-up, so registering again, as the tests do before each
    // case, starts from a fresh state.
    roulette::RouletteLootManager::ResetStaticState();
    RoulettePopUp::DoOnClose = nullptr;
    RoulettePopUp::ComeFromNotification = false;
    RouletteInitializer::AttachToInitialization();
    engine::Resources::RegisterTemplate(RoulettePopUp::TEMPLATE, BuildRoulettePopUp);
}
