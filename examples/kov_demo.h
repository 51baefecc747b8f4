/* The example program's parts, one per module. */
#ifndef KOV_DEMO_H
#define KOV_DEMO_H

/* Each place_* lays out its module on the simulated backplane; main does
 * that before it opens the waveform file, so the file has their signals. */
void place_pwm_module(void);
void place_encoder_module(void);

/* Each run_* drives its module through the driver's exports, moving virtual
 * time on where it waits, and prints what it sees; 0 on success. */
int run_pwm_demo(void);
int run_encoder_demo(void);

#endif
