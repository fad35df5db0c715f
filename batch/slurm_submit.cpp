#include "batch/slurm_submit.h"

#include <cstdio>

int submit_to_slurm(const std::vector<std::string>&, const batch_options&, const batch_settings&, batch_outcome&) {
  std::fprintf(stderr, "korvel-batch: --slurm is not available\n");
  return 2;
}
