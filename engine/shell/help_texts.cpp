// HELP: the general help, the help topic of every command, and the listing
// of the options with their current values. Each text line is printed as a
// free line (one blank in front); a null entry is a blank line.
#include <iterator>
#include <string>

#include "solve/apiset.h"
#include "shell/commands.h"
#include "shell/engine.h"
#include "shell/fmtfield.h"
#include "shell/options.h"

namespace telvar {
namespace {

// Prints help for a topic number on a given stream. HELP sends zero or a negative number to the
// general text, and looks others up in kTopics, where the kind decides what happens: stored lines,
// a fixed "no help" line, the options listing or nothing. Stored lines go through printLines,
// while setTopic puts computed rows between a stored head and tail. The listing needs LOADPVECTOR
// to run before the option values are read.
enum class TopicKind { kText, kNoHelp, kSet, kEmpty };

// One row of kTopics; lines and count are used for kText and are null and 0 otherwise. The count
// is needed because a null line means a blank one and so cannot mark the end. A row left out of
// the table would be zeroed, which makes it a kText topic that prints nothing.
struct Topic {
  TopicKind kind;
  const char *const *lines;
  std::size_t count;
};

// Shown when no topic is asked for. The last null gives a blank line, and HELP adds another, so
// this text ends with two where the command topics end with one.
const char *const kGeneralHelp[] = {
    " TELVAR solves  mathematical  models entered in  natural form.",
    " TELVAR's solvers can handle both linear and nonlinear models,",
    " as well as integer variables.",
    nullptr,
    " To  learn  the  available  commands type \"COMMANDS\".  To get",
    " help for a particular command, type \"HELP name\" where \"name\"",
    " is  the  command   name.   for  more  help  on   entering  a",
    " formulation, type \"HELP MODEL\".",
    nullptr,
};

// Printed before the option rows. The column headings must match optionLine: printLines puts a
// blank in front of them but not of the rows, and with it "Value" ends in column 28 and
// "Description" starts in column 32, as the values and descriptions do.
const char *const kSetHead[] = {
    " SET command:",
    nullptr,
    " Type:   ",
    nullptr,
    "    SET <tolerance-index> <new-value>",
    nullptr,
    " or,",
    nullptr,
    "    SET <tolerance-name> <new-value>",
    nullptr,
    " to override default tolerances used by TELVAR. The tolerances",
    " available  to the  user are  listed below  along with  their",
    " current settings and a  brief  description  of  their  uses.",
    " Please see the manual for additional details.",
    nullptr,
    " Tolerance:",
    "  Index   Name        Value   Description",
    " ------------------------------------------------------------",
};

// Follows the last option row; the leading null separates the two. The texts on defaults and on
// reading a value stand here so that they remain on the screen after the long listing.
const char *const kSetTail[] = {
    nullptr,
    " All tolerances may be  returned to their  default values  by",
    " typing:",
    nullptr,
    "    SET DEFAULT",
    nullptr,
    " To determine a tolerance's current value,  omit the value in",
    " the SET command by typing the following:",
    nullptr,
    "   SET <tolerance-name>",
    nullptr,
    " or,",
    nullptr,
    "   SET <tolerance-index>",
    nullptr,
    " To permanently save the current set of  tolerance values  to",
    " disk for use in  subsequent TELVAR  sessions  use the  FREEZE",
    " command.",
};

// The longest topic. In the function lists two columns share one string, so a longer name on the
// left needs fewer blanks after it, or the right column shifts. The groups on the two sides are
// unrelated: @FREE and the blank before "Input/Output:" meet on nearby lines by position only.
const char *const kTopic1[] = {
    " MODEL command:",
    nullptr,
    " The  model  command  initiates  input  of a  model  from the",
    " keyboard.   Constraints in the  model  are  terminated  with",
    " a semicolon;  a model  may  have an  objective  of the  form",
    nullptr,
    "    \"MIN = expression\" or \"MAX = expression\". ",
    nullptr,
    " The end of a model is signified with the word \"END\".",
    nullptr,
    " Other useful symbols are:",
    nullptr,
    "    Relation   Order   Infix",
    "        >        (       +",
    "        <        )       -",
    "        =                /",
    "                         *",
    "                         ^",
    nullptr,
    "   Prefix Functions:        Set Looping:",
    "    @ABS( X)                 @IN( SET NAME, SET MEMBER)",
    "    @BIN( VAR)               @INDEX( PRIM SET, SET MEMBER)",
    "    @COS( X)                 @MAX( SET | COND: EXP)",
    "    @EXP( X)                 @MIN( SET | COND: EXP)",
    "    @FLOOR( X)               @PROD( SET | COND: EXP)",
    "    @FPA( I, N)              @SIZE( SET)",
    "    @FPL( I, N)              @SUM( SET | COND: EXP)",
    "    @FREE( VAR)",
    "    @GIN( VAR)              Input/Output:",
    "    @IF( COND, T, F)         @DUAL( VAR/ROW)",
    "    @LGM( N)                 @FILE( 'FILE')",
    "    @LOG( X)                 @FORMAT( X, 'TEMPLATE')",
    "    @MOD( XN, XD)            @ITERS()",
    "    @NORMSINV( P)            @NEWLINE( N)",
    "    @PBN( P, N, X)           @ODBC( 'DB', 'TABLE', 'COL')",
    "    @PCX( DF, X)             @OLE( 'XLS FILE', 'RANGE')",
    "    @PEB( ARL, S)            @POINTER( N)",
    "    @PEL( ARL, S)            @RANGED( VAR/ROW)",
    "    @PFD( DFN, DFD, X)       @RANGEU( VAR/ROW)",
    "    @PHG( P, G, S, X)        @STATUS()",
    "    @PFS( ARL, S, C)         @STRLEN( 'TEXT')",
    "    @POW( X, Y)              @TABLE( ATTR/SET)",
    "    @PPL( ARL, S)            @TEXT( 'FILE')",
    "    @PPS( ARL, S)            ",
    "    @PSN( Z)                Programming:",
    "    @PSL( Z)                 @APISET( N, 'INT|DOUBLE', VAL)",
    "    @PTD( DF, X)             @BREAK()",
    "    @QRAND( SEED)            @DIVERT( 'FILE')",
    "    @RAND( X)                @ELSE",
    "    @SIGN( X)                @GEN( SUBMOD)",
    "    @SMAX( X1, ..., XN)      @IFC( COND: EXP BLOCK)",
    "    @SMIN( X1, ..., XN)      @PAUSE( 'TEXT')",
    "    @SQR( X)                 @PIC( SUBMOD)",
    "    @SQRT( X)                @RELEASE( X)",
    "    @TAN( X)                 @SET( PARAM, VAL)",
    "    @USER( X1, ..., XN)      @SMPI( 'FILE')",
    "    @WARN( 'TEXT', COND)     @SOLVE( SUBMOD)",
    "    @WRAP( INDEX, SIZE)      @STOP( 'TEXT')",
    "                             @WHILE( COND: EXP BLOCK)",
    "                             @WRITE( 'TEXT')",
    "                             @WRITEFOR( SET | COND: 'TEXT')",
    nullptr,
    " The following is an example of a valid model:",
    nullptr,
    "     MODEL:",
    "     !   A simple product mix model;",
    "       MAX = PCREV * PCS + X2REV * XTS;",
    "       PCS < PCKEYB;  XTS < XTKEYB;",
    "       PCS + 2 * XTS < DRIVES;",
    "       PCREV  = 20;  XTREV  = 30;",
    "       PCKEYB = 60;  XTKEYB = 50;",
    "       10 * 12 > DRIVES;",
    "     END",
};
// An escaped quote takes two characters in the source but prints as one, so lines with quotes look
// too long here. Count the printed characters when the right edge is adjusted.
const char *const kTopic2[] = {
    " LOOK command:",
    nullptr,
    " Use  \"LOOK\"  to  examine  all  or part of the current model.",
    " Type \"LOOK ALL\" to  look  at  all  the  model.   Type  \"LOOK",
    " line1,line2\" to look at lines line1 thru line2.",
};
// The warning belongs with the command, since leaving ends the session; the SAVE topic tells how
// to keep a model.
const char *const kTopic3[] = {
    " QUIT command:",
    nullptr,
    " Use \"QUIT\" to exit TELVAR.  Any unsaved model will be lost!",
};
// Covers the full command list, while the next topic covers the choice by category.
const char *const kTopic4[] = {
    " COMMAND command:",
    nullptr,
    " Gives a listing of all TELVAR commands by category.",
};
// Kept apart from the COMMAND text because each topic number has its own row in kTopics.
const char *const kTopic5[] = {
    " CATEGORY command:",
    nullptr,
    " Lists the categories of commands and optionally the commands",
    " in selected categories.",
};
// Reads what SAVE writes; the SAVE topic names this command in return, so a change of either name
// touches both texts.
const char *const kTopic6[] = {
    " TAKE command:",
    nullptr,
    " Allows  a  series  of commands to be taken from a file.  The",
    " file  contents  should  appear  exactly as  terminal  input.",
    " A file created with the \"SAVE\" command  can be read with the",
    " TAKE command.",
};
// Other topics send the reader here: SOLUTION, for one, reports a result but does not compute it.
const char *const kTopic7[] = {
    " GO command:",
    nullptr,
    " Solves the current model.",
};
// The explanation of LINERANGE is repeated word for word in the ALTER topic, because a topic is
// printed alone. Change both together.
const char *const kTopic8[] = {
    " DELETE command:",
    nullptr,
    " Type   \"DELETE  linerange\"  to  delete  selected  lines from",
    " the current model.",
    nullptr,
    " The form of LINERANGE is either:",
    nullptr,
    "    LINENUMBER ",
    nullptr,
    " or,",
    nullptr,
    "    LINENUMBER1 LINENUMBER2",
};
// Input ends with "END", the same word that closes a model in the MODEL topic.
const char *const kTopic9[] = {
    " EXTEND command:",
    nullptr,
    " Permits you to add lines to the current model. Indicate end",
    " by typing \"END\".",
};
// The quotes around the old text separate it from the new: in 'oldtext'newtext' the middle quote
// ends one and begins the other. The part on LINERANGE repeats the DELETE topic.
const char *const kTopic10[] = {
    " ALTER command:",
    nullptr,
    " Use  \"ALTER\"  to edit the  current   model.  The  format is:",
    nullptr,
    "    \"ALTER linerange 'oldtext'newtext'\".",
    nullptr,
    " The form of LINERANGE is either:",
    nullptr,
    "    LINENUMBER ",
    nullptr,
    " or,",
    nullptr,
    "    LINENUMBER1 LINENUMBER2",
};
// Names RVRT as the way back, so the two texts belong together. Several report topics refer to
// this one instead of explaining files themselves.
const char *const kTopic11[] = {
    " DIVERT command:",
    nullptr,
    " You  will  be  asked  for  a file.  All subsequent hi-volume",
    " output, e.g.  solution reports, will  be  diverted  to  this",
    " file until a RVRT (REVERT) command is given.",
};
// Used for topics 12 and 13, which share these lines through two rows of kTopics. An edit here
// changes both. With several files open, one RVRT goes back by one file.
const char *const kTopic12[] = {
    " RVRT command:",
    nullptr,
    " Undoes the effect of the \"DIVERT\" command.    All subsequent",
    " output will revert to the terminal or to the previous DIVERT",
    " file if more than one is open.",
};
// Starts with the description, without a heading line that names the command. The key names are a
// plain list, so each stands on its own line with the same indent.
const char *const kTopic15[] = {
    " Switches  TELVAR  to full  screen  edit  mode.   Cursor keys,",
    " and the following keys may be used on the EDIT screen:",
    nullptr,
    "    <Home>",
    "    <End>",
    "    <PgUp>/<PgDn>",
    "    Cntrl-S",
    "    Cntrl-E",
    "    Cntrl-right arrow",
    "    Shift-left arrow",
    "    Cntrl-P",
    nullptr,
    " Note:  EDIT is only available on PC DOS versions of TELVAR.",
};
// The part on the optional text and name shows both SOLU and NONZ and is repeated in the NONZEROES
// topic. Keep the two copies alike.
const char *const kTopic16[] = {
    " SOLUTION command:",
    nullptr,
    " Prints  standard  solution  report.  To send it to disk, see",
    " the \"DIVERT\" command.  SOLU does not solve the model;  use",
    " \"GO\" to solve it first.",
    nullptr,
    " Optional text and name arguments may be given after the",
    " command word.  The form is:",
    nullptr,
    "    SOLU \"TEXT\" NAME",
    "          -or-",
    "    NONZ \"TEXT\" NAME",
    nullptr,
    " Both arguments may be omitted.",
};
// Differs from SOLUTION in what is listed: variables with nonzero values and binding rows. The
// argument forms below are the same as there.
const char *const kTopic17[] = {
    " NONZEROES command:",
    nullptr,
    " prints  a short solution report consisting of only variables",
    " with nonzero values and rows that are binding.  NONZ is most",
    " useful together with the \"TERSE\" command.",
    nullptr,
    " Optional text and name arguments may be given after the",
    " command word.  The form is:",
    nullptr,
    "    SOLU \"TEXT\" NAME",
    "          -or-",
    "    NONZ \"TEXT\" NAME",
    nullptr,
    " Both arguments may be omitted.",
};
// The counterpart of TAKE: the file is plain text, which is why it can be read back as if typed.
const char *const kTopic18[] = {
    " SAVE command:",
    nullptr,
    " Saves the current model in a file in text format.  The  model",
    " may be retrieved with the \"TAKE\" command.",
};
// Described by its difference from GEN, so the GEN text must stay correct for this one to make
// sense. The warning matters because two long names can shrink to the same 8 characters.
const char *const kTopic19[] = {
    " GENL command:",
    nullptr,
    " Identical to  the \"GEN\" command  except that  the  generated",
    " model is displayed in the row-oriented (QUORV-compatible)",
    " format.  Names longer than 8 characters are compressed,  and",
    " a warning is given when they are no longer unique.",
    nullptr,
    " The output of GENL may be captured in a file with the",
    " \"DIVERT\" command.",
};
// Explains the "?" because a nonlinear coefficient has no single number to show. The PICTURE topic
// uses the same mark with the same meaning.
const char *const kTopic20[] = {
    " GEN command:",
    nullptr,
    " Generates and displays the optimzation  problem derived from",
    " your model.  Variables that appear  linearly are represented",
    " Exactly.   Variables  that appear  nonlinearly in a row will ",
    " have a \"?\" as a  placeholder for their coefficient.  If your",
    " model can be computed directly  (i.e.,  all variables may be",
    " solved for directly), no model is generated.",
};
// Tells of two forms, which match the branches of HELP: no name leads to the general text, a name
// to its topic.
const char *const kTopic21[] = {
    " HELP command:",
    nullptr,
    " Type \"HELP\" To list general information about TELVAR.  To get",
    " help  on  a  specific  command  type  \"HELP  command\", where",
    " \"command\" refers to the specfic command of interest.",
};
const char *const kTopic22[] = {
    " PAGE command:",
    nullptr,
    " Sets page or screen size in lines.  e.g., PAGE 25 will cause",
    " a  pause before printing the 25th line of a report.  Hitting",
    " a CR will cause the next batch of lines to be printed.  PAGE",
    " 0 sets the size to infinity and is appropriate for  hardcopy",
    " terminals.",
};
// F is a fraction, not an amount: with F = 0.1, a solution must be a tenth better than the best so
// far. The BIP topic covers the limit given as a plain number.
const char *const kTopic23[] = {
    " Form is:  IPTOL  F;   where  F  is a  nonnegative  fraction.",
    nullptr,
    " When  searching  for  another  IP solution,  only  solutions",
    " which  are  fraction  F  better  than the best one found  so",
    " far will be considered.",
};
// Gives the exact SET command because the report depends on it: ranges are computed during the
// solve, so the setting has to be made before GO.
const char *const kTopic24[] = {
    " RANGE command:",
    nullptr,
    " Prints a range  report on the right hand sides and objective",
    " coefficients.   You may  set the  width of the output report",
    " using the \"WIDTH\" command. The range report may also be sent",
    " to a file using the \"DIVERT\" command. The RANGE command will",
    " be disabled if TELVAR is not configured to compute ranges. To",
    " configure TELVAR to compute ranges type: \"SET DUALCO 2\". Note",
    " that range computations will slow overall solution times.",
};
// Paired with VERBOSE, which undoes it. The report is held back but not lost, so NONZ is offered
// as the short way to see it.
const char *const kTopic25[] = {
    " TERSE command:",
    nullptr,
    " Changes the conversational style to terse, e.g., it does not",
    " automatically print the solution report at optimum. The user",
    " may  browse  thru  the  solution  with commands like \"NONZ\".",
    " \"VERBOSE\" undoes \"TERSE\".",
};
// Short because the TERSE topic holds the details.
const char *const kTopic26[] = {
    " VERBOSE command:",
    nullptr,
    " Converts  the  conversational  style  back  to  the  default",
    " \"VERBOSE\" style.",
};
// Describes a toggle: giving the command twice returns to the earlier state. The stop at a major
// error is part of the mode and matters to scripts that expect to run on.
const char *const kTopic27[] = {
    " BATCH command:",
    nullptr,
    " Toggles terminal echoing.   In batch mode this will make",
    " the output more readable, and will stop the run at the first",
    " major error.",
};
// Limits the figures to the model generator so that they are not taken for the total memory of a
// run.
const char *const kTopic28[] = {
    " MEM command:",
    nullptr,
    " Prints  summary statistics  regarding the  amount of  memory",
    " used by TELVAR's model generator. This is memory used solely",
    " for model generation and is distinct from memory used by the",
    " solver engine.",
};
// Warns that sets and subscripts are lost, since the format holds single variables. The file can
// be read back with FRMPS, whose topic describes the same free format.
const char *const kTopic30[] = {
    " SMPS command:",
    nullptr,
    " Save  a linear or quadratic program to a file using free MPS",
    " format. The model may be read back into TELVAR with the FRMPS",
    " command.  Note that MPS format is a scalar  format  and  all",
    " sets and  subscripted  variables  will  be  removed from the",
    " model. For this reason, MPS format is  not  recommended  for",
    " saving typical TELVAR models",
};
// Square brackets mark the part that may be left out or repeated, so at least one variable and
// range pair is required. Input and output are separate file names.
const char *const kTopic31[] = {
    " EXPORT command:",
    nullptr,
    " After solving a model,   the solution may be  exported to an",
    " existing WKS or WK1 spreadsheet file.  The form is:",
    nullptr,
    "    EXPORT oldfile newfile var1 rng1 [var2 rng2 ...]",
    nullptr,
    " where oldfile is the spreadsheet file to read, newfile is the",
    " file to write, var1 is a variable of the model and rng1 is the",
    " spreadsheet range that receives its values.  Further pairs of",
    " variables and ranges may follow.",
};
// Meant for command files, where a stop gives the reader time; the rest of the line serves as the
// message.
const char *const kTopic32[] = {
    " PAUSE command:",
    nullptr,
    " Used in  a TAKE file,  it causes  a  pause  until  the  next",
    " carriage  return  is typed  at the terminal.  Any text after",
    " PAUSE on the line is typed to the terminal.",
};
// The time is cumulative for the session, so the cost of one solve is the difference of two
// readings.
const char *const kTopic33[] = {
    " TIME command:",
    nullptr,
    " Displays cumulative CPU time for TELVAR session.",
};
// Used for both 34 and 35, so the text speaks of MIN and MAX together. The two sample models must
// remain equal line by line: "20X" in the first stands as "20 * X" in the second, and "ST" has no
// counterpart.
const char *const kTopic34[] = {
    " MIN/MAX commands:",
    nullptr,
    " TELVAR can interpret models that use  QUORV  syntax.  The MIN",
    " and MAX commands begin such a model.  For example, the model:",
    nullptr,
    "    MAX 20X + 30Y",
    "    ST",
    "    X < 50",
    "    Y < 60",
    "    X + 2Y < 120",
    "    END",
    nullptr,
    " is equivalent to the following TELVAR model:",
    nullptr,
    "    MODEL:",
    "    MAX = 20 * X + 30 * Y;",
    "    X < 50;",
    "    Y < 60;",
    "    X + 2 * Y < 120;",
    "    END",
};
// The meaning of F depends on the direction: with F = 100, a MAX model looks for more than 100 and
// a MIN model for less. NONE is the word that takes the limit away.
const char *const kTopic36[] = {
    " BIP command:",
    nullptr,
    " Form is:  BIP  F;   where  F  is a  number.  When  searching",
    " For another IP solution,  only  solutions which  are  better",
    " than F, that is bigger than F if MAX  or   smaller than F if",
    " MIN,   will be considered.",
    nullptr,
    " \"BIP NONE\" removes any BIP value previously set.",
};
// Sets input and output width together. The hint about cut names is here because a wider line is
// the cure for them in the solution report.
const char *const kTopic37[] = {
    " WIDTH command",
    nullptr,
    " WIDTH  may be  used to  set  the  line width  for input  and",
    " output.  Type \"WIDTH N\"  to  set  the  terminal  width to  N",
    " characters.  WIDTH is particularly useful if  your  variable",
    " names are long and are truncated in the solution  report.  A",
    " wider terminal width  will  allow  the  names  to  be  fully",
    " displayed.",
};
// Lists what is blocked and what still works. HIDE is also the way back: the same command with the
// same password shows the text again, so no second command is described.
const char *const kTopic39[] = {
    " HIDE command:",
    nullptr,
    " The HIDE command is used  to \"hide\" the text of a model from",
    " view.  While a model is hidden,  the LOOK and EDIT commands",
    " are disabled, and copies of the model saved to disk are",
    " encrypted.  A hidden model may still be solved, and its",
    " solution reports may be viewed.",
    nullptr,
    " When the HIDE command is given,  you  will  be  asked  for a",
    " password of up to 8 characters, which is needed to unhide",
    " the model.",
    nullptr,
    " To unhide a model,  type \"HIDE\" again and enter the  same",
    " password.",
};
// The form uses pairs of a variable and a range, as in EXPORT. The doubled backslashes of the
// sample path print as single ones; a single one in the source would start an escape sequence.
const char *const kTopic41[] = {
    " OLEEXP Command:",
    nullptr,
    " After  solving a model,   you  can  export selected variable",
    " values to a spreadsheet that is open.  The values are sent by",
    " direct memory transfer.  The form is:",
    nullptr,
    "    OLEEXP spreadsheet-path var1 rng1 [var2 rng2 ...]",
    nullptr,
    " where spreadsheet-path is the path of the open spreadsheet,",
    " var1 is a variable of the model and rng1 is the range that",
    " receives its values.  Further pairs of variables and ranges",
    " may follow.",
    nullptr,
    " For example:",
    nullptr,
    "    OLEEXP C:\\MODELS\\PLAN.XLS X XRANGE Y YRANGE",
    nullptr,
    " exports the values of X to the range XRANGE and the values of",
    " Y to the range YRANGE.",
    nullptr,
    " OLEEXP works only in the Windows versions of TELVAR.",
};
// Built like the OLEEXP topic, but two names come before the pairs, the data source and the table,
// and a column takes the place of the range. In the sample, PLANS is the source and RESULTS the
// table.
const char *const kTopic42[] = {
    " ODBCEXP Command:",
    nullptr,
    " After solving a model,   you  can  export  selected  variable",
    " values to an ODBC data source.  The form is:",
    nullptr,
    "    ODBCEXP datasource table var1 col1 [var2 col2 ...]",
    nullptr,
    " where datasource is the name of the ODBC data source, table",
    " is the table that receives the values, var1 is a variable of",
    " the model and col1 is the column that receives its values.",
    " Further pairs of variables and columns may follow.",
    nullptr,
    " For example:",
    nullptr,
    "    ODBCEXP PLANS RESULTS X XCOL Y YCOL",
    nullptr,
    " exports X and Y to the columns XCOL and YCOL of RESULTS.",
    nullptr,
    " ODBCEXP works only in the Windows versions of TELVAR.",
};
// Saves what SET has changed. The tail of the SET topic mentions it too, while the APISET topic
// says that its own settings are not kept.
const char *const kTopic43[] = {
    " FREEZE command:",
    nullptr,
    " The FREEZE command saves all  current tolerance  settings to",
    " disk  where they are  automatically reloaded at the start of",
    " the next  TELVAR session.   This allows you to maintain  non-",
    " default tolerance values from one session to the next.   For",
    " more  information on  the available tolerances  refer to the",
    " SET command.",
};
// Speaks of the generated model, not of the text typed in; GEN displays that model itself.
const char *const kTopic45[] = {
    " STATS command:",
    nullptr,
    " The STATS  command displays summary statistics regarding the",
    " properties of the generated model.",
};
// Each interval includes its lower end and excludes the upper, shown by the brackets: 10.0 is B,
// not A, and 0.05 is U. Z starts above zero because zeros on the left-hand side are left blank.
// Whole numbers from 1 to 9 appear as digits, so A stands for values such as 2.5.
const char *const kTopic46[] = {
    " PICTURE command:",
    nullptr,
    " Gives  an  abbreviated  picture  of  the coefficients of the",
    " model in matrix form. This can be useful when debugging your",
    " models.  The  following  letter  codes are used to represent",
    " linear coefficients:",
    nullptr,
    "    Letter Code      Coefficient Interval",
    "    -------------------------------------",
    "         Z              ( 0.0   , 0.1e-5)",
    "         Y              [ 0.1e-5, 0.1e-4)",
    "         X              [ 0.1e-4, 0.0001)",
    "         W              [ 0.0001, 0.001 )",
    "         V              [ 0.001 , 0.01  )",
    "         U              [ 0.01  , 0.1   )",
    "         T              [ 0.1   , 1.0   )",
    "         A              [ 1.0   , 10.0  )",
    "         B              [ 10.0  , 100.0 )",
    "         C              [ 100.0 , 1000.0)",
    "         D              [ 1000.0, 1.0e+4)",
    "         E              [ 1.0e+4, 1.0e+5)",
    "         F              [ 1.0e+5, 1.0e+6)",
    "         G                  >= 1.0e+6",
    nullptr,
    " Integer valued, linear coefficients ranging from 1 to 9  are ",
    " represented   as   is.    All   nonlinear  coefficients  are ",
    " represented by a question mark.   Zero valued left-hand side",
    " coefficients   are   not  displayed,   while   zero   valued ",
    " right-hand side values are displayed.",
};
// Covers the fixed format; free format has its own command and text below. Names can change on
// reading, because characters that are not allowed become underscores.
const char *const kTopic47[] = {
    " RMPS command:",
    nullptr,
    " Reads an  MPS  file and  converts the model to TELVAR format.",
    " Invalid  characters  in  variable  names  are  converted  to",
    " underscores.",
};
// Adds the length limit to what RMPS says: names over 32 characters are cut, so two that differ
// only after that point become the same.
const char *const kTopic48[] = {
    " FRMPS command:",
    nullptr,
    " Reads a free format MPS file and converts the model to TELVAR",
    " format. Invalid characters in variable  names are  converted",
    " to  underscores.    Names  longer  than  32  characters  are",
    " truncated.",
};
// Refers to DBPWD for the password, and that topic refers back. Both say that the entry lasts for
// the session, so a change of that rule touches both texts.
const char *const kTopic49[] = {
    " DBUID command:",
    nullptr,
    " Use this command to input any user id that may  be  required",
    " to access a database via the @ODBC() function. Use the DBPWD",
    " command to input your database password.",
    nullptr,
    " Your user id is stored only for the  current  session.  You",
    " must reenter your user id during subsequent sessions.",
};
// Mirrors the DBUID topic sentence by sentence, with user id and password exchanged.
const char *const kTopic50[] = {
    " DBPWD command:",
    nullptr,
    " Use this command to input any password that may be  required",
    " to access a database via the @ODBC() function. Use the DBUID",
    " command to input your database user id.",
    nullptr,
    " Your password is stored only for the  current  session.  You",
    " must reenter your password during subsequent sessions.",
};
// States the condition first, since the command needs a solve that ended infeasible or unbounded.
// The two cases are kept apart because the sets differ: constraints and bounds in one, variables
// in the other.
const char *const kTopic51[] = {
    " DEBUG command:",
    nullptr,
    " This command tracks down formulation errors in infeasible or",
    " unbounded linear programs.  It may be used once a solve has",
    " found the model infeasible or unbounded.",
    nullptr,
    " For an infeasible linear program,  DEBUG reports the",
    " Necessary and Sufficient sets of constraints and bounds.",
    nullptr,
    " For an unbounded linear program,  DEBUG reports the",
    " Necessary and Sufficient sets of variables.",
    nullptr,
    " These sets show where in the model the formulation error",
    " may be found.",
};
// Says plainly that the file cannot be read back, in contrast to SMPS, so that nobody keeps a
// model in this format alone.
const char *const kTopic52[] = {
    " SMPI command:",
    nullptr,
    " Saves a model in MPI format.  MPI format  is  recognized  by",
    " the QUORV callable library, so that models saved in this",
    " format can be read by programs that use the library.",
    nullptr,
    " Note that TELVAR itself cannot read MPI files, so they may",
    " not be read back with TELVAR commands.",
};
// Followed on the screen by the output of DISPAPIPARAMS, which HELP calls after this topic. Braces
// and the bar mark a choice of one type word. The last sentence sets these values apart from those
// that FREEZE saves.
const char *const kTopic58[] = {
    " APISET command:",
    nullptr,
    " This command allows you  to  change the  default  parameter",
    " settings of the QUORV callable library.  The form is:",
    nullptr,
    "    APISET param-id {int|double} param-value",
    nullptr,
    " where param-id is the library's parameter index, the type",
    " is int or double, and param-value is the new value.",
    nullptr,
    " Parameter settings made with APISET are not kept in the",
    " configuration file.",
};

// Topic n is entry n - 1.
const Topic kTopics[kCommandCount] = {
    {TopicKind::kText, kTopic1, std::size(kTopic1)},  // 1
    {TopicKind::kText, kTopic2, std::size(kTopic2)},  // 2
    {TopicKind::kText, kTopic3, std::size(kTopic3)},  // 3
    {TopicKind::kText, kTopic4, std::size(kTopic4)},  // 4
    {TopicKind::kText, kTopic5, std::size(kTopic5)},  // 5
    {TopicKind::kText, kTopic6, std::size(kTopic6)},  // 6
    {TopicKind::kText, kTopic7, std::size(kTopic7)},  // 7
    {TopicKind::kText, kTopic8, std::size(kTopic8)},  // 8
    {TopicKind::kText, kTopic9, std::size(kTopic9)},  // 9
    {TopicKind::kText, kTopic10, std::size(kTopic10)},  // 10
    {TopicKind::kText, kTopic11, std::size(kTopic11)},  // 11
    {TopicKind::kText, kTopic12, std::size(kTopic12)},  // 12
    {TopicKind::kText, kTopic12, std::size(kTopic12)},  // 13
    {TopicKind::kNoHelp, nullptr, 0},  // 14
    {TopicKind::kText, kTopic15, std::size(kTopic15)},  // 15
    {TopicKind::kText, kTopic16, std::size(kTopic16)},  // 16
    {TopicKind::kText, kTopic17, std::size(kTopic17)},  // 17
    {TopicKind::kText, kTopic18, std::size(kTopic18)},  // 18
    {TopicKind::kText, kTopic19, std::size(kTopic19)},  // 19
    {TopicKind::kText, kTopic20, std::size(kTopic20)},  // 20
    {TopicKind::kText, kTopic21, std::size(kTopic21)},  // 21
    {TopicKind::kText, kTopic22, std::size(kTopic22)},  // 22
    {TopicKind::kText, kTopic23, std::size(kTopic23)},  // 23
    {TopicKind::kText, kTopic24, std::size(kTopic24)},  // 24
    {TopicKind::kText, kTopic25, std::size(kTopic25)},  // 25
    {TopicKind::kText, kTopic26, std::size(kTopic26)},  // 26
    {TopicKind::kText, kTopic27, std::size(kTopic27)},  // 27
    {TopicKind::kText, kTopic28, std::size(kTopic28)},  // 28
    {TopicKind::kNoHelp, nullptr, 0},  // 29
    {TopicKind::kText, kTopic30, std::size(kTopic30)},  // 30
    {TopicKind::kText, kTopic31, std::size(kTopic31)},  // 31
    {TopicKind::kText, kTopic32, std::size(kTopic32)},  // 32
    {TopicKind::kText, kTopic33, std::size(kTopic33)},  // 33
    {TopicKind::kText, kTopic34, std::size(kTopic34)},  // 34
    {TopicKind::kText, kTopic34, std::size(kTopic34)},  // 35
    {TopicKind::kText, kTopic36, std::size(kTopic36)},  // 36
    {TopicKind::kText, kTopic37, std::size(kTopic37)},  // 37
    {TopicKind::kNoHelp, nullptr, 0},  // 38
    {TopicKind::kText, kTopic39, std::size(kTopic39)},  // 39
    {TopicKind::kSet, nullptr, 0},  // 40
    {TopicKind::kText, kTopic41, std::size(kTopic41)},  // 41
    {TopicKind::kText, kTopic42, std::size(kTopic42)},  // 42
    {TopicKind::kText, kTopic43, std::size(kTopic43)},  // 43
    {TopicKind::kEmpty, nullptr, 0},  // 44
    {TopicKind::kText, kTopic45, std::size(kTopic45)},  // 45
    {TopicKind::kText, kTopic46, std::size(kTopic46)},  // 46
    {TopicKind::kText, kTopic47, std::size(kTopic47)},  // 47
    {TopicKind::kText, kTopic48, std::size(kTopic48)},  // 48
    {TopicKind::kText, kTopic49, std::size(kTopic49)},  // 49
    {TopicKind::kText, kTopic50, std::size(kTopic50)},  // 50
    {TopicKind::kText, kTopic51, std::size(kTopic51)},  // 51
    {TopicKind::kText, kTopic52, std::size(kTopic52)},  // 52
    {TopicKind::kNoHelp, nullptr, 0},  // 53
    {TopicKind::kNoHelp, nullptr, 0},  // 54
    {TopicKind::kNoHelp, nullptr, 0},  // 55
    {TopicKind::kNoHelp, nullptr, 0},  // 56
    {TopicKind::kNoHelp, nullptr, 0},  // 57
    {TopicKind::kText, kTopic58, std::size(kTopic58)},  // 58
};

// Works through count entries and treats null as a blank line, so the nulls inside a text are
// never taken for its end.
void printLines(TlvContext &t, int32_t stream, const char *const *lines, std::size_t count) {
  for (std::size_t k = 0; k < count; ++k) {
    if (lines[k] == nullptr) BLANKL(t, stream, 1);
    else LPRINT(t, stream, std::string(" ") + lines[k]);
  }
}

// One line of the options listing: number, name, current value, description.
std::string optionLine(const TlvContext &t, int32_t k) {
  // Options are numbered from 1: the table is read at k - 1, but the value arrays below at k
  // itself.
  const OptionRow &row = kOptionTable[k - 1];
  // Exactly six characters are taken from the name without looking for an end, so shorter names
  // must be stored with padding.
  std::string line = fmtInt(k, 6) + "   " + std::string(row.name, 6);
  const char *description = row.description;
  if (row.kind == kOptInt) {
    line += fmtInt(t.optInt[k], 13);
  } else if (row.kind == kOptReal) {
    // The one option shown with a single digit: 100000 would print as "0.1E+06" there and as
    // "0.10E+06" for the others.
    line += fmtExp(t.optReal[k], 13, k == kOpt_BIGMVL ? 1 : 2);
  } else if (t.optInt[k] == 0) {
    line += "         NONE";
    description = "IP hurdle value";
  } else {
    // The slot is nonzero, so the real slot holds the value to show.
    line += fmtExp(t.optReal[k], 13, 2);
  }
  return line + "   " + description;
}

void setTopic(TlvContext &t, int32_t stream) {
  printLines(t, stream, kSetHead, std::size(kSetHead));
  // The listing shows the values in force, which the option fields hold.
  LOADPVECTOR(t);
  // Rows go straight to LPRINT, without the extra blank of printLines, because fmtInt already
  // indents the number.
  for (int32_t k = 1; k <= kOptionCount; ++k) LPRINT(t, stream, optionLine(t, k));
  printLines(t, stream, kSetTail, std::size(kSetTail));
}

}  // namespace

// Writes one blank line before and one after the topic on every path. Any topic number is
// accepted, since those outside the table are caught before it is read.
void HELP(TlvContext &t, int32_t topic, int32_t stream) {
  if (topic <= 0) {
    BLANKL(t, stream, 1);
    printLines(t, stream, kGeneralHelp, std::size(kGeneralHelp));
  } else {
    BLANKL(t, stream, 1);
    // Keeps the index below inside kTopics and gives numbers past the end the same answer as
    // commands without help.
    if (topic > kCommandCount) {
      BLANKL(t, stream, 1);
      LPRINT(t, stream, "  No help available on this command");
    } else {
      const Topic &entry = kTopics[topic - 1];
      switch (entry.kind) {
        case TopicKind::kText:
          printLines(t, stream, entry.lines, entry.count);
          break;
        case TopicKind::kNoHelp:
          // The second blank line in a row, so this short answer stands clear of the command typed
          // above it.
          BLANKL(t, stream, 1);
          LPRINT(t, stream, "  No help available on this command");
          break;
        case TopicKind::kSet:
          setTopic(t, stream);
          break;
        // Nothing is printed between the opening and the closing blank line, not even the "no
        // help" answer.
        case TopicKind::kEmpty:
          break;
      }
      // Relies on APISET being the last command. If another is added after it, this test has to
      // follow APISET. No stream is passed, unlike in the other calls here.
      if (topic == kCommandCount) DISPAPIPARAMS(t);
    }
  }
  BLANKL(t, stream, 1);
}

}  // namespace telvar
