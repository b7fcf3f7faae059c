#pragma once

// The lane kernel's figures that make bench holds against fixed marks: the
// fast path of SimEnsemble at 10,000 spins x 1,000 steps in spin-steps per
// second, each instruction set's kernel against the kernel as it stood
// (bench/kernel_before.cmake: built from git history where the source is a
// checkout, else today's kernel is timed alone), and the 3-slice EPI through
// RecordEnsemble's kernel on both grids with either kernel, all timed in this
// binary, alternately, on one core.

#include "rate_reporter.h"

// Registers the rounds: per set the kernel as it stood and as it is, and the
// fast path (tiles and dispatch included) on the widest set.
void registerKernelBeside();

// The best round of each, beside the mark it is held against.
void printKernelTargets(const RateReporter& reporter);
