#pragma once

// Module "Share": the game's store link sent to other apps through the share sheet, as a text
// or as a screenshot of the screen with a caption. Each share fires GEvent_Share (analytics'
// "Share" and "ShareScreenshot") and counts for the quests' "SHARE" condition.
//
//   Share::DoShareTEXT();              // the settings' share button, the store's free product
//   Share::DoShareWithSCREENSHOT();    // the whole screen, captured at the end of the frame
//   share->ShareText_Tutorial();       // after the "ShareTutorial" screen tutorial, when it runs
//
// The texts are "<GAME_NAME>" (subject and title), "<SHARE_TEXT>" (#1# the game's name, #2# the
// store link) and "<SHARE_TEXT_SS>" (#1# the store link); the link is the links module's store
// address. The screenshot goes to "share.png" in the temporary-cache folder.

#include <functional>
#include <string>
#include <vector>

#include "engine/Object.h"
#include "engine/Routine.h"
#include "framework/VelmorInitializer.h"

// What the share module asks of the rooms above it; the app fills it at start-up.
struct ShareServices {
    static ShareServices& Get();
    static void Reset();

    // The quest manager's ValidateAllConditions(kind); none while no quest manager exists.
    std::function<void(const std::string& kind)> ValidateQuests;
    // When the "ShareTutorial" screen tutorial is active: finishes it with `then` as its end
    // (run once its exit animations are over) and answers true. False when it does not exist
    // or is not active (then nothing is called).
    std::function<bool(std::function<void()> then)> FinishShareTutorial;
};

class Share_Template : public engine::Component {
  public:
    static constexpr const char* kScreenshotFile = "share.png";

    // Opens the share sheet with the texts (subject, text and title, in that order).
    static void Share(const std::string& subject, const std::string& title, const std::string& text);

    // Captures the rectangle (screen pixels, origin bottom left, x and y its lower left corner)
    // after this frame has been drawn and shares it as a file with the texts. A width or height
    // of 0 or less, or beyond the screen, is the screen's; an x or y outside the screen is 0;
    // a far edge beyond the screen is brought back to it. `deactivate` are switched off and
    // `activate` on for the picture, and back after it.
    virtual void ShareScreenshot(const std::vector<engine::GameObject*>* deactivate,
                                 const std::vector<engine::GameObject*>* activate, const std::string& subject,
                                 const std::string& title, const std::string& text, int Width, int Height, int x,
                                 int y);

    // The rectangle a capture takes on a screen of screenW x screenH: {x, y, w, h}, origin
    // bottom left.
    struct Rect {
        int x = 0, y = 0, w = 0, h = 0;
        bool operator==(const Rect&) const = default;
    };
    static Rect Clamp(int Width, int Height, int x, int y, int screenW, int screenH);

    void DumpState(nlohmann::json& out) const override;

  protected:
    int captures_ = 0;        // screenshots written
    std::string lastError_;   // why the last capture has no picture ("" when it has one)

  private:
    engine::Routine Capture(std::vector<engine::Weak<engine::GameObject>> deactivated,
                            std::vector<engine::Weak<engine::GameObject>> activated, std::string subject,
                            std::string title, std::string text, Rect rect);
};

class Share : public engine::ComponentT<Share, Share_Template> {
  public:
    void ShareTEXT() { DoShareTEXT(); }
    static void DoShareTEXT();
    void ShareText_Tutorial();
    void ShareWithSCREENSHOT() { DoShareWithSCREENSHOT(); }
    static void DoShareWithSCREENSHOT();
};

class ShareInitializer : public VelmorInitializerT<ShareInitializer> {
  public:
    static constexpr const char* Name = "Share";
    static constexpr bool isRequiredVelmor = false;
    static constexpr const char* ScriptingSymbol = "VM_SHR";
    static std::vector<std::string> Dependencies() { return {"Linker", "Localization", "Basic Tools"}; }
    void Initialize(VelmorInitParameters parameters) override;
};

void RegisterShareModules();
