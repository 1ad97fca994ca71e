// Loads the firmware +fw=FILE through load_file_pkg into memories of
// several shapes and writes each, element by element, with $writememh: a
// 32-bit ROM at byte address 0 and a RAM at 80000000 (lane and lanes left
// to their defaults), the ROM's four byte lanes, and a 128-bit ROM.
// +order=big takes Intel HEX and S-records big-endian.
module firmware_dpi_tb;
    import load_file_pkg::*;
    logic [31:0] rom [0:1025];
    logic [31:0] ram [0:255];
    logic [7:0] lane0 [0:1025];
    logic [7:0] lane1 [0:1025];
    logic [7:0] lane2 [0:1025];
    logic [7:0] lane3 [0:1025];
    logic [127:0] wide [0:256];
    string name, order;

    initial begin
        if (!$value$plusargs("fw=%s", name)) $fatal(1, "no +fw=FILE");
        if ($value$plusargs("order=%s", order)) load_file_byte_order(order);
        load_file_read_part32(name, rom, 0);
        load_file_read_part32(name, ram, 32'h80000000);
        load_file_read_part8(name, lane0, 0, 0, 4);
        load_file_read_part8(name, lane1, 0, 1, 4);
        load_file_read_part8(name, lane2, 0, 2, 4);
        load_file_read_part8(name, lane3, 0, 3, 4);
        load_file_read_part128(name, wide, 0);
        $writememh("rom.out", rom);
        $writememh("ram.out", ram);
        $writememh("lane0.out", lane0);
        $writememh("lane1.out", lane1);
        $writememh("lane2.out", lane2);
        $writememh("lane3.out", lane3);
        $writememh("wide.out", wide);
        $finish;
    end
endmodule
