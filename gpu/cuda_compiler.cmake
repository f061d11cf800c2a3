# Looks for the CUDA compiler before the project decides whether to build
# libzpr-gpu.so. nvcc is often not on PATH: the toolkit's standard folders are
# searched too, so a machine with the toolkit needs no setting. Set ZPR_BUILD_GPU=OFF
# (or CMAKE_CUDA_COMPILER to an empty value) to build without it.
option(ZPR_BUILD_GPU "Build the CUDA solver library libzpr-gpu.so when a CUDA compiler is found" ON)

if(ZPR_BUILD_GPU)
  if(NOT DEFINED CMAKE_CUDA_COMPILER AND "$ENV{CUDACXX}" STREQUAL "")
    file(GLOB zpr_versioned_cuda LIST_DIRECTORIES true /usr/local/cuda-*/bin)
    list(SORT zpr_versioned_cuda COMPARE NATURAL ORDER DESCENDING)
    find_program(zpr_nvcc nvcc PATHS /usr/local/cuda/bin ${zpr_versioned_cuda} NO_CACHE)
    if(zpr_nvcc)
      # check_language tries it in a scratch project, which reads CUDACXX.
      set(ENV{CUDACXX} "${zpr_nvcc}")
    endif()
  endif()
  include(CheckLanguage)
  check_language(CUDA)
endif()
