// Easing helpers that move a value, an angle or a vector toward a target a
// little every frame, and the splash spawner.
//
// With `scaled` set, rates and steps given per 1/30 s are corrected by the
// frame time: a rate r becomes 1 - (1 - r)^vkActDTimeDiff and a step
// step x vkActDTimeDiff. The comparison edges are part of the behaviour:
// the constant-speed moves snap only when strictly nearer than a step, the
// proportional ones already at the minimum step.
#pragma once
#include "VK/vkbrick.h"
#include "VK/vkmath.h"

// Moves v toward target by exactly `step`; 1 when it snapped to the target
// (it was nearer than a step).
int SetVect(VKVect &v, const VKVect &target, float step, int scaled);
// Moves v toward target by the distance x rate held within
// [minStep, maxStep]; 1 when it snapped (the distance was at most minStep).
int PullVect(VKVect &v, const VKVect &target, float rate, float minStep, float maxStep, int scaled);
// The same for a float: the step (target - v) x rate held within the band
// on its own side (the upper bound tested first).
int PullValue(float &v, float target, float rate, float minStep, float maxStep, int scaled);
// Moves v toward target by exactly `step`; 1 when it snapped.
int SetValue(float &v, float target, float step, int scaled);
// PullValue the shorter way round; the result wrapped into [-pi, pi).
int PullAngle(float &a, float target, float rate, float minStep, float maxStep, int scaled);
// The signed difference from one angle to another, the short way.
float AngleDist(float from, float to);

// A splash: a copy of the prototype brick tree at pos, active, its first
// act (a splash act) given the impact and activated. A first act that is
// not a splash act is left alone; a null prototype does nothing.
void GlobalMakeSplash(VKBrick *proto, VKVect pos, VKVect speed, VKVect normal, VKVect circle1, float r1,
                      VKVect circle2, float r2);
