#pragma once

namespace pb {

// Accelerometer switch. The desktop has none: the switch only gates whether
// queued readings (host scripts, tests) are delivered.
class Device {
public:
    static void setAccelerometerEnabled(bool enabled);
    static bool isAccelerometerEnabled();
    static void setAccelerometerInterval(float seconds);
};

}  // namespace pb
