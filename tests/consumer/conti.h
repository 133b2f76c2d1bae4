// A user's library over the store, in C++14: a `throw(int)` after a
// function, which C++17 refuses, shows that the store does not raise its
// users' standard.
#ifndef CONTI_H
#define CONTI_H

// Writes the three values to the named store and reads them back; throws 1
// on a mismatch.
void Controlla(const char* file) throw(int);

#endif
