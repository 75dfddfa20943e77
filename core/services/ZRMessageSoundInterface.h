#pragma once

// The alert of a new chat message, played by the app shell: the message sound registered at start-up, as an
// alert sound (with vibration) or a plain system sound, or the vibration alone. Called on the main thread.
class ZRMessageSoundInterface {
public:
    virtual ~ZRMessageSoundInterface() = default;
    virtual void playMessageSound(bool withVibration) = 0;
    virtual void vibrate() = 0;
};
