/*
 * Works out the motion of a damped spring ahead of time, so that each frame costs a few
 * multiplications. FPS gives the time step, NewSpring turns it into four coefficients, and Update
 * applies them to a value and velocity owned by the caller. A Spring holds no motion state, so one
 * can drive several values.
 */
#include "internal/tui/spring.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tui {

void Spring::Update(double& value, double& velocity, double target) const {
  double offset = value - target;
  // Kept aside because the new value still needs the old velocity.
  double next_velocity = vel_pos * offset + vel_vel * velocity;
  value = target + pos_pos * offset + pos_vel * velocity;
  velocity = next_velocity;
}

Spring NewSpring(double dt, double omega, double zeta) {
  omega = std::max(0.0, omega);
  zeta = std::max(0.0, zeta);
  Spring spring;
  if (omega < 1e-9) return spring;  // no spring: value and velocity stay as they are
  constexpr double kEpsilon = 1e-4;
  // Both zb and alpha shrink to 0 as the ratio nears 1 and are divided by, so ratios within 0.0001
  // of 1 take the critical formula.
  if (zeta > 1 + kEpsilon) {
    double za = -omega * zeta;
    double zb = omega * std::sqrt(zeta * zeta - 1);
    double z1 = za - zb;
    double z2 = za + zb;
    double e1 = std::exp(z1 * dt);
    double e2 = std::exp(z2 * dt);
    double inv = 1 / (2 * zb);
    spring.pos_pos = (e1 * z2 - e2 * z1) * inv;
    spring.pos_vel = (e2 - e1) * inv;
    spring.vel_pos = (z1 * z2 * e1 - z1 * z2 * e2) * inv;  // z1·z2 (e1 − e2) / (z2 − z1)
    spring.vel_vel = (z2 * e2 - z1 * e1) * inv;
  } else if (zeta < 1 - kEpsilon) {
    double alpha = omega * std::sqrt(1 - zeta * zeta);
    double e = std::exp(-zeta * omega * dt);
    double cs = std::cos(alpha * dt);
    double sn = std::sin(alpha * dt);
    spring.pos_pos = e * (cs + zeta * omega * sn / alpha);
    spring.pos_vel = e * sn / alpha;
    spring.vel_pos = -e * omega * omega * sn / alpha;
    spring.vel_vel = e * (cs - zeta * omega * sn / alpha);
  } else {
    double e = std::exp(-omega * dt);
    spring.pos_pos = e * (1 + omega * dt);
    spring.pos_vel = e * dt;
    spring.vel_pos = -e * omega * omega * dt;
    spring.vel_vel = e * (1 - omega * dt);
  }
  return spring;
}

double FPS(int frames_per_second) {
  // Integer division drops the fraction: 60 gives 16666666 ns, or 0.016666666 s. The rate must not
  // be 0.
  auto nanoseconds = static_cast<std::int64_t>(1'000'000'000) / frames_per_second;
  return static_cast<double>(nanoseconds) / 1e9;
}

}  // namespace tui
