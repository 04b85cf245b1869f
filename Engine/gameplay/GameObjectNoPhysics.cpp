/*
 * Copies and rescales objects whose transform is plain values; a copy's baseScale starts from the
 * source's current scaleFactor, not from its baseScale.
 */
#include "gameplay/GameObjectNoPhysics.h"

GameObjectNoPhysics::GameObjectNoPhysics(const GameObjectNoPhysics& other)
    : GameObject(other),
      position(other.position),
      renderOffset(other.renderOffset),
      rotation(other.rotation),
      scaleFactor(other.scaleFactor),
      baseScale(other.scaleFactor) {}

void GameObjectNoPhysics::scale(float value, bool multiply) {
    scaleFactor = multiply ? value * scaleFactor : value;
}
