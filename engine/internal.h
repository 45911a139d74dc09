// Pieces shared by the engine's own files; not for other folders.
#pragma once

// The start values of each file's state, for ResetEngineState.
void ResetFileState(void);
void ResetBufferState(void);
void ResetRecordState(void);
void ResetPlayState(void);
void ResetNewFileState(void);
void ResetMixerState(void);
