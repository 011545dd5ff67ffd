#pragma once

/// One actuator of the airframe image: filled by the mixer, drawn by the geometry image provider.
struct ActuatorGeometry
{
    enum class Type {
        Motor = 0,
        Servo = 1,
        Other = 2,
    };
    enum class SpinDirection {
        Unspecified = 0,
        ClockWise = 1,
        CounterClockWise = 2,
    };
    struct Position {
        float x = 0.f;
        float y = 0.f;
        float z = 0.f;
    };
    struct RenderOptions {
        bool highlight = false;
    };

    Type          type = Type::Other;
    int           index = 0;
    int           labelIndexOffset = 0;
    Position      position;
    SpinDirection spinDirection = SpinDirection::Unspecified;
    RenderOptions renderOptions;
};
