/* The example program's parts, one per module. */
#ifndef KOV_DEMO_H
#define KOV_DEMO_H

/* Each lays out its module on the simulated backplane, drives it through the
 * driver's exports and prints what it sees; 0 on success. */
int run_pwm_demo(void);
int run_encoder_demo(void);

#endif
