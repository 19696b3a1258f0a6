// The SDL window's event translation. Needs an X display (run the binary
// under xvfb-run); skipped without one.
#include "engine/renderer/sdl/GLViewSDL.h"

#include <SDL.h>

#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListener.h"
#include "engine/events/Touch.h"
#include "engine/scene/Director.h"
#include "engine/scene/Scene.h"
#include "support/TestEnv.h"

using namespace pb;

namespace {

// SDL copies the event into its queue, so a caller may change its own event and push it again, as
// the key loops below do.
void push(SDL_Event e) { SDL_PushEvent(&e); }

// A motion event has no button field. The held left button goes in its state mask instead, which
// is what tells a drag from a plain hover. Coordinates are window pixels counted from the top
// left.
SDL_Event mouse(Uint32 type, int x, int y) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
        e.motion.x = x;
        e.motion.y = y;
        e.motion.state = SDL_BUTTON_LMASK;
    } else {
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = x;
        e.button.y = y;
    }
    return e;
}

SDL_Event window(Uint8 ev) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = ev;
    return e;
}

// Input is queued first, then pollEvents and one mainLoop run before the log is read, so the test
// covers the whole way from SDL event to listener.
TEST(WindowInput, MouseIsTheFingerEscapeIsBackMinimiseStopsTheLoop) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    GLViewSDL* view = GLViewSDL::create("input test", Size(480, 320), false);
    if (!view) GTEST_SKIP() << "no GL ES window on this display";
    view->setDesignResolutionSize(960, 640, ResolutionPolicy::EXACT_FIT);
    Director* d = Director::getInstance();
    d->setOpenGLView(view);
    Scene* scene = Scene::create();
    d->runWithScene(scene);
    std::vector<std::string> seen;
    auto* touch = EventListenerTouchOneByOne::create();
    // Returning true claims the touch; the later move and end are delivered to this listener
    // because of it.
    touch->onTouchBegan = [&](Touch* t, Event*) {
        seen.push_back("began " + std::to_string(int(t->getLocation().x)) + "," + std::to_string(int(t->getLocation().y)));
        return true;
    };
    touch->onTouchMoved = [&](Touch*, Event*) { seen.push_back("moved"); };
    touch->onTouchEnded = [&](Touch*, Event*) { seen.push_back("ended"); };
    d->getEventDispatcher()->addEventListenerWithSceneGraphPriority(touch, scene);
    auto* keys = EventListenerKeyboard::create();
    keys->onKeyReleased = [&](KeyCode k, Event*) { seen.push_back(k == KeyCode::Back ? "back" : "key"); };
    d->getEventDispatcher()->addEventListenerWithSceneGraphPriority(keys, scene);

    // Pumping first brings in whatever opening the window has raised, and the flush then drops it.
    // Flushing alone could let a late event from the display slip into the log.
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    // (120, 80) in a 480 x 320 window is design (240, 480): y flips, x2 scale.
    push(mouse(SDL_MOUSEBUTTONDOWN, 120, 80));
    push(mouse(SDL_MOUSEMOTION, 130, 80));
    push(mouse(SDL_MOUSEBUTTONUP, 130, 80));
    // Escape and Backspace must both arrive as Back, hence the two "back" entries at the end. Only
    // releases are logged, so the key-down events add nothing.
    for (SDL_Keycode k : {SDLK_ESCAPE, SDLK_BACKSPACE}) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = k;
        push(e);
        // Only the type changes; the key symbol set above stays for the release.
        e.type = SDL_KEYUP;
        push(e);
    }
    EXPECT_TRUE(view->pollEvents());
    d->mainLoop(1.0f / 30);
    EXPECT_EQ(seen, (std::vector<std::string>{"began 240,480", "moved", "ended", "back", "back"}));

    // F11 switches full screen and back; the frame follows the drawable.
    for (bool expected : {true, false}) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = SDLK_F11;
        push(e);
        e.type = SDL_KEYUP;
        push(e);
        view->pollEvents();
        EXPECT_EQ(view->isFullscreen(), expected);
        int w = 0, h = 0;
        // The drawable is measured in pixels and can differ from the window's size on dense
        // displays, so the frame is compared with it and not with 480 x 320.
        SDL_GL_GetDrawableSize(SDL_GL_GetCurrentWindow(), &w, &h);
        EXPECT_EQ(view->getFrameSize().width, static_cast<float>(w));
        EXPECT_EQ(view->getFrameSize().height, static_cast<float>(h));
    }

    // The event alone is sent and the window is not really minimised. The director must stop and
    // start again within pollEvents, with no mainLoop between.
    push(window(SDL_WINDOWEVENT_MINIMIZED));
    view->pollEvents();
    EXPECT_FALSE(d->isAnimating());
    push(window(SDL_WINDOWEVENT_RESTORED));
    view->pollEvents();
    EXPECT_TRUE(d->isAnimating());
    SDL_Event q{};
    q.type = SDL_QUIT;
    push(q);
    EXPECT_FALSE(view->pollEvents()) << "closing the window ends the loop";
    Director::destroyInstance();
}

}  // namespace
