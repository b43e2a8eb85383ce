#pragma once
// A damped spring: the exact one-step solution of x'' + 2ζω x' + ω² x = 0 for
// a fixed time step, as four coefficients that move a value and its velocity
// towards a target.

namespace tui {

struct Spring {
  double pos_pos = 1, pos_vel = 0, vel_pos = 0, vel_vel = 1;

  // One step: with d = value − target, value = target + pp·d + pv·velocity and
  // velocity = vp·d + vv·velocity.
  void Update(double& value, double& velocity, double target) const;
};

// The coefficients for a step of `delta_seconds`, an angular frequency (per
// second) and a damping ratio (below 1 under-damped, 1 critical, above over-damped).
Spring NewSpring(double delta_seconds, double angular_frequency, double damping_ratio);

// The step of a frame at the given rate, in whole nanoseconds as a clock counts them.
double FPS(int frames_per_second);

}  // namespace tui
