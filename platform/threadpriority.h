#pragma once
// Priority of the audio threads. A program that plays for others (the player
// program) asks that its audio threads run at the highest priority the user's
// limits allow: real-time scheduling up to RLIMIT_RTPRIO when that is above
// zero, else the lowest nice value RLIMIT_NICE allows. A refusal is ignored;
// the threads then run at normal priority. Other programs leave them alone.

// Takes effect for audio threads started afterwards.
void SetRaiseAudioThreads(bool raise);
bool RaiseAudioThreads();
// Called by each audio thread as it starts.
void RaiseAudioThreadPriority();
