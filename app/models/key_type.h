#pragma once

#include <QString>

// The kind of a hotkey event. Every press of a hotkey delivers both, in this order.
enum class KeyType {
    keyDown,
    keyUp,
};

namespace key_type {

// As a key type reads when printed: "KeyType.keyDown", "KeyType.keyUp".
inline QString printed(KeyType type)
{
    return type == KeyType::keyDown ? QStringLiteral("KeyType.keyDown")
                                    : QStringLiteral("KeyType.keyUp");
}

} // namespace key_type
