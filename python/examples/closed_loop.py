"""Current control of a permanent-magnet motor, with the firmware's inverse Park transform.

A surface-mounted PM synchronous motor, modelled in the stationary (alpha, beta) frame, and a
PI current controller in the rotor's (d, q) frame run at 20 kHz for 1 s. Each step the
controller's voltage commands go through the firmware's transform, brennoquax.inverse_park,
in Q(24) per unit of the inverter's voltage; the words it returns drive the motor model. The
(d, q, theta) words of every step are recorded, so that `simhost run` can replay them.
"""

import math
import time

import numpy as np

import brennoquax as bqx

FL = 24  # fraction length of every word
STEP = 1 / 20_000  # s
STEPS = 20_000  # 1 s

# Motor: resistance, inductance, flux linkage, pole pairs, inertia, friction.
R, L, PSI, POLES, J, B = 0.5, 1e-3, 0.01, 4, 1e-4, 1e-3
V_BASE = 24.0  # V: the inverter's largest phase voltage, 1.0 in per unit
# PI current controller tuned to a 500 Hz bandwidth: kp = L * wc, ki = R * wc.
WC = 2 * math.pi * 500
KP, KI = L * WC, R * WC


def simulate(steps=STEPS):
    """Runs the loop; returns its recordings, one element a step."""
    words = {name: np.empty(steps, np.int32) for name in ("d", "q", "theta", "alpha", "beta")}
    iq_seen = np.empty(steps)
    speed_seen = np.empty(steps)
    i_ab = np.zeros(2)  # stator currents (A), stationary frame
    speed = 0.0  # mechanical rad/s
    angle = 0.0  # electrical revolutions
    integral = np.zeros(2)  # the PI integrators (V), d and q
    for k in range(steps):
        t = k * STEP
        iq_ref = 2.0 if t >= 0.01 else 0.0
        load = 0.05 if t >= 0.5 else 0.02  # N m

        # Measured currents in the rotor frame (forward Park, in floating point).
        c, s = math.cos(2 * math.pi * angle), math.sin(2 * math.pi * angle)
        i_dq = np.array([c * i_ab[0] + s * i_ab[1], c * i_ab[1] - s * i_ab[0]])

        # PI control with the integrators held inside the voltage range.
        error = np.array([0.0, iq_ref]) - i_dq
        integral = np.clip(integral + KI * STEP * error, -V_BASE, V_BASE)
        v_dq = np.clip(KP * error + integral, -V_BASE, V_BASE)

        # The firmware's transform, on Q(24) words.
        d = bqx.to_q(v_dq[0] / V_BASE, FL)
        q = bqx.to_q(v_dq[1] / V_BASE, FL)
        theta = bqx.angle_to_q(angle, FL)
        alpha, beta = bqx.inverse_park(d, q, theta, FL)
        v_ab = np.array([bqx.to_real(alpha, FL), bqx.to_real(beta, FL)]) * V_BASE

        # The motor over one step: stator circuit with the back EMF, then the shaft.
        w_e = POLES * speed
        emf = w_e * PSI * np.array([-s, c])
        i_ab = i_ab + STEP / L * (v_ab - R * i_ab - emf)
        torque = 1.5 * POLES * PSI * i_dq[1]
        speed += STEP / J * (torque - B * speed - load)
        angle = (angle + STEP * w_e / (2 * math.pi)) % 1.0

        for name, word in (("d", d), ("q", q), ("theta", theta), ("alpha", alpha), ("beta", beta)):
            words[name][k] = word
        iq_seen[k] = i_dq[1]
        speed_seen[k] = speed
    return words, iq_seen, speed_seen


def main():
    start = time.perf_counter()
    words, iq, speed = simulate()
    seconds = time.perf_counter() - start
    print(f"{STEPS} steps in {seconds:.2f} s ({seconds / STEPS * 1e6:.1f} us a step)")
    for t in (0.25, 0.5, 0.75, 1.0):
        k = min(int(t / STEP), STEPS) - 1
        print(f"t = {t:.2f} s: iq {iq[k]:6.3f} A, speed {speed[k] * 60 / (2 * math.pi):7.1f} rpm")
    rows = np.stack([words["d"], words["q"], words["theta"]], axis=1)
    np.save("closed_loop_dq_theta.npy", rows)
    print("recorded (d, q, theta) words: closed_loop_dq_theta.npy")


if __name__ == "__main__":
    main()
