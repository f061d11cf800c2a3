// The three query exports of the GPU library, answering like a small capable device.
extern "C" int cudaComp() { return 75; }
extern "C" int cudaProc() { return 40; }
extern "C" int cudaMemo() { return 2001; }
